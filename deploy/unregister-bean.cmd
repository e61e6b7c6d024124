@echo off
rem unregister-bean.cmd <ProgID or {CLSID}> <backup folder>
rem
rem Removes one JavaBean from this machine with the Skolvane.exe that lies
rem beside this script, for a deployment system that judges a run by its
rem exit status. It runs
rem   Skolvane -u <ProgID or {CLSID}> <backup folder>\<COMPUTERNAME>
rem which first writes a backup of all it removes (the registry script,
rem a copy of each file, a manifest) into a new folder there, named after
rem the bean as given (<name>.2, <name>.3 and so on when a later run finds
rem the name taken), and removes nothing unless that backup was written
rem whole. "Skolvane -r <that folder>" (restore-bean.cmd) puts it back.
rem The script makes <COMPUTERNAME> when it is missing, but not the backup
rem folder itself, so that a mistyped share path fails on every machine
rem at once instead of scattering backups. The lines of "-u" are shown and
rem appended to
rem   <backup folder>\<COMPUTERNAME>.log
rem This machine writes only there and in <COMPUTERNAME>. Everything runs
rem on this machine; nothing is sent anywhere.
rem
rem Exit status, the tool's own:
rem   0  the bean was removed whole: every line of "-u" says OK.
rem   1  a line of "-u" says Failed. (see the log; run again with the
rem      bean's CLSID once the cause is gone), or the log could not be
rem      written: a run is not whole without its record
rem   2  the argument names no bean on this machine (nothing written)
rem   3  the backup could not be written (nothing removed)
rem and the script's:
rem   4  a refused argument: the first is no ProgID (letters, digits and
rem      periods, at most 39 characters) and no braced CLSID, no backup
rem      folder is given, the folder has more than 200 characters or holds
rem      " %% ! ^ < > | * ? or a tab, the first holds a double quote, or
rem      there are more than two arguments (an empty third one included)
rem   5  Skolvane.exe is not beside this script (nothing written)
rem
rem Pass each argument in double quotes. A command prompt has no way to
rem take apart an argument with a double quote inside it, so none of the
rem arguments may hold one (no ProgID, CLSID or folder name does).
rem Only this script's own texts are ever expanded outside double quotes,
rem each argument's length is checked before its characters (a long text
rem checked character by character takes long in a command prompt), and
rem the first argument is checked character by character before it
rem reaches any command.

setlocal enableextensions disabledelayedexpansion
set "bean=%~1"
set "folder=%~2"
set "extra=%~3"

if not defined bean goto refused
if not defined folder goto refused
if defined extra goto refused
rem An empty third argument, "", leaves %~3 empty but not %3. With %~3
rem empty, %3 can only be nothing, "" or a lone ", so the caller's text
rem expanded here holds nothing a prompt acts on.
set "given=%3"
if defined given goto refused

rem A double quote would end the quoting of every later use: each text is
rem first taken without its double quotes, by a search and replace done
rem before its line is parsed, and then compared with itself under delayed
rem expansion, which never parses what it expands. The lengths come
rem before that comparison and before any check character by character:
rem a long text checked so takes long in a command prompt, and two long
rem texts compared in one line overrun what some command prompts can hold.
set "unquoted=%bean:"=%"
set "text=%unquoted%"
set "limit=39"
call :measure
if %length% gtr 39 goto refused
set "beanlength=%length%"
set "quoted=1"
setlocal enabledelayedexpansion
if "!unquoted!"=="!bean!" (endlocal & set "quoted=") else endlocal
if defined quoted goto refused
set "unquoted=%folder:"=%"
set "text=%unquoted%"
set "limit=200"
call :measure
if %length% gtr 200 goto refused
set "quoted=1"
setlocal enabledelayedexpansion
if "!unquoted!"=="!folder!" (endlocal & set "quoted=") else endlocal
if defined quoted goto refused

rem From here on both texts are used only inside double quotes.
set "letters=A B C D E F G H I J K L M N O P Q R S T U V W X Y Z a b c d e f g h i j k l m n o p q r s t u v w x y z"
set "chars=%letters% 0 1 2 3 4 5 6 7 8 9 ."
set "text=%bean%"
call :only
if defined bad goto clsid
goto checked

:clsid
rem {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}, hexadecimal digits of either case.
if not %beanlength%==38 goto refused
if not "%bean:~0,1%%bean:~37,1%"=="{}" goto refused
if not "%bean:~9,1%%bean:~14,1%%bean:~19,1%%bean:~24,1%"=="----" goto refused
set "text=%bean:~1,8%%bean:~10,4%%bean:~15,4%%bean:~20,4%%bean:~25,12%"
set "chars=0 1 2 3 4 5 6 7 8 9 A B C D E F a b c d e f"
call :only
if defined bad goto refused

:checked
rem Some command prompts take a percent sign in a variable's text as the
rem start of another variable each time the text is expanded, so that the
rem folder would not stay the folder: it is looked for in the argument as
rem given, which neither kind of prompt expands again.
set "percent=1"
for /f "delims=%%" %%a in ("%~2") do if "%%a"=="%~2" set "percent="
if defined percent goto refused
set "text=%folder%"
set "namechars="
call :misread
if defined bad goto refused

set "tool=%~dp0Skolvane.exe"
if not exist "%tool%" (
    echo unregister-bean: "%tool%" is missing. 1>&2
    exit /b 5
)

rem The computer's name becomes a folder's and a file's name: it must be one.
if not defined COMPUTERNAME goto unnamed
set "unquoted=%COMPUTERNAME:"=%"
set "quoted=1"
setlocal enabledelayedexpansion
if "!unquoted!"=="!COMPUTERNAME!" (endlocal & set "quoted=") else endlocal
if defined quoted goto unnamed
set "text=%COMPUTERNAME%"
set "limit=63"
call :measure
if %length% gtr 63 goto unnamed
set "namechars=1"
call :misread
if defined bad goto unnamed

if not exist "%folder%\*" (
    echo unregister-bean: the backup folder "%folder%" does not exist; nothing was written or removed. 1>&2
    exit /b 3
)
set "machine=%folder%\%COMPUTERNAME%"
set "log=%folder%\%COMPUTERNAME%.log"
set "made="
if exist "%machine%\*" goto machine_ready
mkdir "%machine%" >nul 2>&1
if not exist "%machine%\*" (
    echo unregister-bean: the folder "%machine%" could not be made; nothing was written or removed. 1>&2
    exit /b 3
)
set "made=1"
:machine_ready

rem The lines go to a file on this machine first, so that they are whole
rem whatever the share does while "-u" runs, and reach the log in one go.
rem A name of this run's own: a redirection opens its file for itself
rem alone, so a run that picked a name in use fails to open it.
if not defined TEMP goto nolines
set "tries=0"
:pick
set /a tries+=1
if %tries% gtr 20 goto nolines
set "lines=%TEMP%\unregister-bean.%RANDOM%%RANDOM%.txt"
if exist "%lines%" goto pick

rem A redirection that cannot open its file runs nothing, and leaves the
rem status as it was in some command prompts: it is made non-zero first,
rem so that a name another run holds never passes for a removal, and the
rem file tells the rest.
call :nonzero
"%tool%" -u "%bean%" "%machine%" > "%lines%" 2>&1
set "code=%errorlevel%"
if not exist "%lines%" goto nolines

rem How the removal went is the tool's exit status alone; a status it
rem does not give (a tool that ended abnormally) may have removed some of it.
set "status=1"
if "%code%"=="0" set "status=0"
if "%code%"=="2" set "status=2"
if "%code%"=="3" set "status=3"

rem A prompt's type says nothing when the console does not take what it
rem writes, so the status never rests on the console: the log is the
rem record that is checked.
type "%lines%"
if %status% geq 2 goto unwritten

rem The log must have grown by the lines, to the byte: appended whole.
rem A folder in its place, a log held open, a full disk or no right to
rem write leave it short.
set "before=0"
if exist "%log%\*" goto nolog
if exist "%log%" for %%F in ("%log%") do set "before=%%~zF"
set "add=0"
for %%F in ("%lines%") do set "add=%%~zF"
type "%lines%" >> "%log%" 2>nul
set "after=-1"
if exist "%log%" for %%F in ("%log%") do set "after=%%~zF"
set /a "expected=before+add"
if not "%after%"=="%expected%" goto nolog
del /f /q "%lines%" >nul 2>&1
exit /b %status%

:nolog
rem The status first: the word below may reach no console either.
set "status=1"
del /f /q "%lines%" >nul 2>&1
echo unregister-bean: "%log%" could not be appended to; the lines above are not in the log. 1>&2
exit /b %status%

:unwritten
rem Nothing was removed, and nothing of this run is left: no log lines,
rem and the machine's folder only when it was there before.
del /f /q "%lines%" >nul 2>&1
if defined made rd "%machine%" >nul 2>&1
if %status%==2 echo unregister-bean: "%bean%" names no bean on this machine; nothing was written or removed. 1>&2
if %status%==3 echo unregister-bean: the backup could not be written in "%machine%"; nothing was removed. 1>&2
exit /b %status%

:nolines
if defined made rd "%machine%" >nul 2>&1
echo unregister-bean: no file for the lines of "-u" could be written in TEMP; nothing was removed. 1>&2
exit /b 3

:unnamed
echo unregister-bean: COMPUTERNAME is not a name a folder can have; nothing was written or removed. 1>&2
exit /b 3

:refused
echo unregister-bean: refused. Usage: unregister-bean.cmd "<ProgID or {CLSID}>" "<backup folder>" 1>&2
echo A ProgID holds letters, digits and periods only, at most 39 characters; the folder at most 200 characters. 1>&2
exit /b 4

rem The subroutines are called without arguments: a call would expand its
rem arguments a second time. A substring is taken only inside the text:
rem some command prompts read past the end of a shorter one.

:nonzero
exit /b 1

rem Sets length to the number of characters of text, which holds no
rem double quote, counting up to one more than limit.
:measure
set "length=0"
set "rest=%text%"
:measure_next
if not defined rest exit /b 0
if %length% gtr %limit% exit /b 0
set /a length+=1
set "rest=%rest:~1%"
goto measure_next

rem Sets "bad" when text holds a character that is not one of chars.
:only
set "bad="
set "rest=%text%"
:only_next
if not defined rest exit /b 0
set "c=%rest:~0,1%"
set "rest=%rest:~1%"
set "hit="
for %%a in (%chars%) do if "%c%"=="%%a" set "hit=1"
if not defined hit (
    set "bad=1"
    exit /b 0
)
goto only_next

rem Sets "bad" when text holds a character a command prompt misreads even
rem inside double quotes, or one no path holds; with namechars also the
rem ones that separate the parts of a path.
:misread
set "bad="
set "rest=%text%"
:misread_next
if not defined rest exit /b 0
set "c=%rest:~0,1%"
set "rest=%rest:~1%"
if "%c%"=="%%" set "bad=1"
if "%c%"=="!" set "bad=1"
if "%c%"=="^" set "bad=1"
if "%c%"=="<" set "bad=1"
if "%c%"==">" set "bad=1"
if "%c%"=="|" set "bad=1"
if "%c%"=="*" set "bad=1"
if "%c%"=="?" set "bad=1"
if "%c%"=="	" set "bad=1"
if defined namechars (
    if "%c%"=="\" set "bad=1"
    if "%c%"=="/" set "bad=1"
    if "%c%"==":" set "bad=1"
)
if defined bad exit /b 0
goto misread_next

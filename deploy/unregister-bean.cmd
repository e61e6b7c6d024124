@echo off
rem unregister-bean.cmd <ProgID or {CLSID}> <backup folder>
rem
rem Removes one JavaBean from this machine with the Skolvane.exe that lies
rem beside this script, for a deployment system that judges a run by its
rem exit status. First "Skolvane -e" saves what "-u" would remove as
rem   <backup folder>\<COMPUTERNAME>-<ProgID>.reg
rem (a later run that removes something again keeps the earlier backups
rem and writes <COMPUTERNAME>-<ProgID>.2.reg, .3.reg and so on), and only
rem when that file was written whole does "Skolvane -u" run. The
rem lines of "-u" are shown and appended to
rem   <backup folder>\<COMPUTERNAME>.log
rem The backup folder must exist (the script does not make it, so that a
rem mistyped share path fails at once instead of scattering backups);
rem this machine writes only the two files named after itself there.
rem Everything runs on this machine; nothing is sent anywhere.
rem
rem Exit status:
rem   0  the bean was removed whole: every line of "-u" says OK.
rem   1  a line of "-u" says Failed. (see the log; run again with the
rem      bean's CLSID once the cause is gone)
rem   2  the argument names no bean on this machine (nothing written)
rem   3  the backup could not be written (nothing removed)
rem   4  a refused argument: the first is no ProgID (letters, digits and
rem      periods, at most 39 characters) and no braced CLSID, no backup
rem      folder is given, either holds a double quote, or there are more
rem      than two arguments
rem   5  Skolvane.exe is not beside this script (nothing written)
rem
rem To put one machine's registration back, on that machine, from an
rem administrator's command prompt:
rem   reg import "<backup folder>\<COMPUTERNAME>-<ProgID>.reg"
rem (when there are numbered ones too, import them first, the highest
rem number first, and the one without a number last).
rem The bean's files (its type library and the .reg beside it) are not in
rem the backup; "-u" deletes them.
rem
rem Pass each argument in double quotes. A command prompt has no way to
rem take apart an argument with a double quote inside it, so none of the
rem arguments may hold one (no ProgID, CLSID or folder name does).
rem Only this script's own texts are ever expanded outside double quotes,
rem and the first argument is checked character by character before it
rem reaches any command.

setlocal enableextensions disabledelayedexpansion
set "bean=%~1"
set "folder=%~2"
set "extra=%~3"

if not defined bean goto refused
if not defined folder goto refused
if defined extra goto refused

rem A double quote would end the quoting of every later use: the search
rem and replace below is done before its line is parsed, and the two are
rem compared under delayed expansion, which never parses what it expands.
set "unquoted=%bean:"=%"
set "quoted=1"
setlocal enabledelayedexpansion
if "!unquoted!"=="!bean!" (endlocal & set "quoted=") else endlocal
if defined quoted goto refused
set "unquoted=%folder:"=%"
set "quoted=1"
setlocal enabledelayedexpansion
if "!unquoted!"=="!folder!" (endlocal & set "quoted=") else endlocal
if defined quoted goto refused

rem From here on both texts are used only inside double quotes.
set "text=%bean%"
call :measure
set "letters=A B C D E F G H I J K L M N O P Q R S T U V W X Y Z a b c d e f g h i j k l m n o p q r s t u v w x y z"
set "chars=%letters% 0 1 2 3 4 5 6 7 8 9 ."
call :only
if defined bad goto clsid
if %length% gtr 39 goto refused
goto checked

:clsid
rem {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}, hexadecimal digits of either case.
if not %length%==38 goto refused
if not "%bean:~0,1%%bean:~37,1%"=="{}" goto refused
if not "%bean:~9,1%%bean:~14,1%%bean:~19,1%%bean:~24,1%"=="----" goto refused
set "text=%bean:~1,8%%bean:~10,4%%bean:~15,4%%bean:~20,4%%bean:~25,12%"
set "chars=0 1 2 3 4 5 6 7 8 9 A B C D E F a b c d e f"
call :only
if defined bad goto refused

:checked
set "tool=%~dp0Skolvane.exe"
if not exist "%tool%" (
    echo unregister-bean: "%tool%" is missing. 1>&2
    exit /b 5
)

if not defined COMPUTERNAME (
    echo unregister-bean: COMPUTERNAME is not set, the backup cannot be named. 1>&2
    exit /b 3
)
set "pending=%folder%\%COMPUTERNAME%-%bean%.reg.new"
set "output=%folder%\%COMPUTERNAME%-%bean%.out"
set "log=%folder%\%COMPUTERNAME%.log"
set "notabean=Error: '%bean%' is not a valid JavaBean ProgID."

rem An earlier backup of this bean is never replaced: after a run that
rem stopped part way it holds more than a second run finds. A later run's
rem backup takes the first free name of <name>.reg, <name>.2.reg, ...
set "backup=%folder%\%COMPUTERNAME%-%bean%.reg"
set "number=1"
:free_name
if not exist "%backup%" goto named
if %number%==99 goto nobackup
set /a number+=1
set "backup=%folder%\%COMPUTERNAME%-%bean%.%number%.reg"
goto free_name
:named

rem The backup is written beside its name and takes it only when whole.
rem A folder under one of the names is never deleted or written into.
if exist "%pending%\*" goto nobackup
if exist "%output%\*" goto nobackup
if exist "%pending%" del /f /q "%pending%" >nul 2>&1
if exist "%pending%" goto nobackup
"%tool%" -e "%bean%" > "%pending%" 2>nul
if not exist "%pending%" goto nobackup
set "first="
for /f "usebackq delims=" %%L in ("%pending%") do if not defined first set "first=%%L"
if "%first%"=="%notabean%" (
    del /f /q "%pending%" >nul 2>&1
    echo unregister-bean: "%bean%" names no bean on this machine. 1>&2
    exit /b 2
)
rem A script begins with REGEDIT4 and ends with its comment "; Operation
rem completed.": a script cut short lacks that line.
if not "%first%"=="REGEDIT4" goto badbackup
"%SystemRoot%\system32\find.exe" "Operation completed." "%pending%" >nul 2>&1
if errorlevel 1 goto badbackup
move /y "%pending%" "%backup%" >nul 2>&1
if not exist "%backup%" goto badbackup
if exist "%pending%" goto badbackup

rem The lines go to a file of their own first: the status is read from
rem this run's lines only, the log may hold earlier runs.
if exist "%output%" del /f /q "%output%" >nul 2>&1
if exist "%output%" goto nooutput
"%tool%" -u "%bean%" > "%output%" 2>nul
if not exist "%output%" goto nooutput
type "%output%"
type "%output%" >> "%log%"
if errorlevel 1 echo unregister-bean: "%log%" could not be appended to. 1>&2
set "first="
for /f "usebackq delims=" %%L in ("%output%") do if not defined first set "first=%%L"
set "status=0"
rem Every line of "-u" ends with "OK." or "Failed.": a run without a
rem Failed. line that reached its last line removed the bean whole.
"%SystemRoot%\system32\find.exe" ".. Failed." "%output%" >nul 2>&1
if not errorlevel 1 set "status=1"
"%SystemRoot%\system32\find.exe" "Error: " "%output%" >nul 2>&1
if not errorlevel 1 set "status=1"
"%SystemRoot%\system32\find.exe" "Operation completed." "%output%" >nul 2>&1
if errorlevel 1 set "status=1"
if "%first%"=="%notabean%" set "status=2"
del /f /q "%output%" >nul 2>&1
exit /b %status%

:nooutput
echo unregister-bean: "%output%" could not be written; nothing was removed. 1>&2
exit /b 3

:badbackup
del /f /q "%pending%" >nul 2>&1
:nobackup
echo unregister-bean: the backup "%backup%" could not be written; nothing was removed. 1>&2
exit /b 3

:refused
echo unregister-bean: refused. Usage: unregister-bean.cmd "<ProgID or {CLSID}>" "<backup folder>" 1>&2
echo A ProgID holds letters, digits and periods only, at most 39 characters. 1>&2
exit /b 4

rem The subroutines are called without arguments: a call would expand its
rem arguments a second time. A substring is taken only inside the text:
rem some command prompts read past the end of a shorter one.

rem Sets length to the number of characters of text, counting up to 40.
:measure
set "length=0"
set "rest=%text%"
:measure_next
if not defined rest exit /b 0
if %length%==40 exit /b 0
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

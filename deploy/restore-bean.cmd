@echo off
rem restore-bean.cmd <folder>
rem
rem Puts back, on this machine, what one run of unregister-bean.cmd (or of
rem "Skolvane -u <bean> <folder>") removed, with the Skolvane.exe beside
rem this script: <folder> is the one that run wrote, such as
rem   <backup folder>\<COMPUTERNAME>\Sample.ClockBean.1
rem "Skolvane -r <folder>" puts every file back at its path and every key
rem into its view, never over a file or key that is there (the bean
rem installed again since, or an earlier restore), and shows one line
rem each. Nothing is written anywhere else, nothing is logged: the lines
rem go to the console, for the deployment system to keep.
rem
rem Exit status, the tool's own:
rem   0  everything was put back: every line says OK.
rem   1  a line says Failed.: something was not put back (there already,
rem      or it could not be written)
rem   2  the folder holds no whole backup of Skolvane (nothing written)
rem and the script's:
rem   4  a refused argument: none, more than one (an empty second one
rem      included), an empty one, one of more than 243 characters (no
rem      folder "-u" makes is longer), or one holding " %% ! ^ < > | * ?
rem      or a tab
rem   5  Skolvane.exe is not beside this script (nothing written)
rem
rem Pass the folder in double quotes. Blanks, ampersands and brackets are
rem fine; the characters refused are those a command prompt expands or
rem takes apart even inside double quotes, and those no path holds. The
rem folder is only ever used inside double quotes, with delayed expansion
rem off.

setlocal enableextensions disabledelayedexpansion
set "folder=%~1"
set "extra=%~2"
if not defined folder goto refused
if defined extra goto refused
rem An empty second argument, "", leaves %~2 empty but not %2. With %~2
rem empty, %2 can only be nothing, "" or a lone ", so the caller's text
rem expanded here holds nothing a prompt acts on.
set "given=%2"
if defined given goto refused

rem A double quote would end the quoting of every later use: the text is
rem first taken without its double quotes, by a search and replace done
rem before its line is parsed, and then compared with itself under delayed
rem expansion, which never parses what it expands. The length comes before
rem that comparison and before any check character by character: a long
rem text checked so takes long in a command prompt, and two long texts
rem compared in one line overrun what some command prompts can hold.
set "unquoted=%folder:"=%"
set "text=%unquoted%"
set "limit=243"
call :measure
if %length% gtr 243 goto refused
set "quoted=1"
setlocal enabledelayedexpansion
if "!unquoted!"=="!folder!" (endlocal & set "quoted=") else endlocal
if defined quoted goto refused

rem Some command prompts take a percent sign in a variable's text as the
rem start of another variable each time the text is expanded, so that the
rem folder would not stay the folder: it is looked for in the argument as
rem given, which neither kind of prompt expands again.
set "percent=1"
for /f "delims=%%" %%a in ("%~1") do if "%%a"=="%~1" set "percent="
if defined percent goto refused
set "text=%folder%"
call :misread
if defined bad goto refused

set "tool=%~dp0Skolvane.exe"
if not exist "%tool%" (
    echo restore-bean: "%tool%" is missing. 1>&2
    exit /b 5
)

"%tool%" -r "%folder%"
set "code=%errorlevel%"
rem A status the tool does not give (a tool that ended abnormally) may
rem have put back some of it.
set "status=1"
if "%code%"=="0" set "status=0"
if "%code%"=="2" set "status=2"
if %status%==1 echo restore-bean: not everything was put back from "%folder%". 1>&2
if %status%==2 echo restore-bean: "%folder%" holds no backup; nothing was written. 1>&2
exit /b %status%

:refused
echo restore-bean: refused. Usage: restore-bean.cmd "<folder>", one folder of at most 243 characters that unregister-bean.cmd wrote. 1>&2
exit /b 4

rem The subroutines are called without arguments: a call would expand its
rem arguments a second time. A substring is taken only inside the text:
rem some command prompts read past the end of a shorter one.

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

rem Sets "bad" when text holds a character a command prompt misreads even
rem inside double quotes, or one no path holds.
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
if defined bad exit /b 0
goto misread_next

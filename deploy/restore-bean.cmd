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
rem The script only keeps its argument and hands it to the tool:
rem "Skolvane -restore <folder>" does all of the above, checks included,
rem and a deployment system can start it so, with no command prompt.
rem
rem Exit status, the tool's own:
rem   0  everything was put back: every line says OK.
rem   1  a line says Failed.: something was not put back (there already,
rem      or it could not be written)
rem   2  the folder holds no whole backup of Skolvane (nothing written)
rem   3  TEMP could not keep the argument (nothing written)
rem   4  a refused argument: none, more than one (an empty second one
rem      included), an empty one, one of more than 243 characters (no
rem      folder "-u" makes is longer), or one holding " %% ! ^ < > | * ?
rem      or a tab
rem and the script's:
rem   5  Skolvane.exe is not beside this script (nothing written)
rem
rem Pass the folder in double quotes.
rem
rem No argument's text is ever put into a line this script runs. The one
rem line that holds %* is a comment inside a loop, which a command prompt
rem echoes (with echo on, into a file in TEMP) but never parses: a
rem comment's text is not taken apart at & | < > ( ) or double quotes, and
rem a percent sign in the text put in is not expanded again. The tool
rem reads that file and splits the line as the prompt splits %1 and %2.
rem (The prompt is set to a line end, so that the comment starts a line.)
rem A prompt that does not echo such a loop into a file (the probe below
rem finds out, with no argument text) is used only when it takes every
rem double quote off %~1, as a second probe with a constant text shows:
rem there each argument can be set inside double quotes, which nothing
rem in it can end, and written by "set", which shows a variable's text as
rem it is. Any other prompt runs nothing, with 3.

setlocal enableextensions disabledelayedexpansion
set "tool=%~dp0Skolvane.exe"
if not exist "%tool%" (
    echo restore-bean: "%tool%" is missing. 1>&2
    exit /b 5
)

rem A folder of this run's own for the kept arguments: making a folder
rem fails when it is there, so that two runs started at once (with the
rem same random numbers) never share one, and a run removes only its own.
set "keep="
if not defined TEMP goto unkept
set "keeptries=0"
:keep_pick
set /a keeptries+=1
if %keeptries% gtr 20 goto unkept
set "try=%TEMP%\restore-bean.%RANDOM%%RANDOM%"
mkdir "%try%" >nul 2>&1
if errorlevel 1 goto keep_pick
set "keep=%try%"
set "kept=%keep%\arguments.txt"

call :probe
if not defined written goto unkept
if defined echoes goto echoed
call :quotes "a"b"
if defined dropped goto values
if defined keep rd /s /q "%keep%" >nul 2>&1
echo restore-bean: this command prompt keeps no argument safely; nothing was written. Start "Skolvane -restore" directly. 1>&2
exit /b 3

:echoed

setlocal
for %%a in (1) do (
    set "prompt=$_"
    echo on
    for %%b in (1) do rem * skolvane-arguments:%*:end
    @echo off
) > "%kept%"
endlocal
goto handover

:values
> "%kept%" echo skolvane-values
set "skolvane_value=%~1"
if defined skolvane_value goto value_1
set "given=%1"
if not defined given goto values_end
:value_1
call :value
set "skolvane_value=%~2"
if defined skolvane_value goto value_2
set "given=%2"
if not defined given goto values_end
:value_2
call :value
:values_end
>> "%kept%" echo skolvane-values-end

:handover
"%tool%" -from restore-bean "%kept%"
set "code=%errorlevel%"
rd /s /q "%keep%" >nul 2>&1
rem A status the tool does not give (a tool that ended abnormally) may
rem have put back some of it.
set "status=1"
for %%s in (0 1 2 3 4) do if "%code%"=="%%s" set "status=%%s"
exit /b %status%

:unkept
if defined keep rd /s /q "%keep%" >nul 2>&1
echo restore-bean: no file for the argument could be written in TEMP; nothing was written. 1>&2
exit /b 3

rem The subroutines are called without arguments (or with a constant
rem text): a call would expand its arguments a second time.

rem Sets echoes when this prompt echoes a comment run by a loop into a
rem redirected file, and written when the file took a line after it (a
rem line of its own: some prompts redirect no block at all).
:probe
set "echoes="
set "written="
setlocal
for %%a in (1) do (
    set "prompt=$_"
    echo on
    for %%b in (1) do rem * skolvane-probe
    @echo off
) > "%kept%"
endlocal
>> "%kept%" echo skolvane-written
if not exist "%kept%" exit /b 0
for /f "usebackq tokens=1-3" %%a in ("%kept%") do (
    if "%%a %%b %%c"=="rem * skolvane-probe" set "echoes=1"
    if "%%a"=="skolvane-written" set "written=1"
)
exit /b 0

rem Sets dropped when this prompt takes every double quote off %~1, not
rem only the outer ones: there a value set inside double quotes cannot
rem end them. Called with a constant text, never an argument.
:quotes
set "dropped="
set "quotes=%~1"
set "quotes=%quotes:"=#%"
if "%quotes%"=="ab" set "dropped=1"
exit /b 0

rem Appends the value, as it is, to the kept arguments: "set" writes a
rem variable's text as it is, never expanding or parsing it. Then given
rem is cleared for the next one. (An empty one cannot be set: it is
rem written as such.)
:value
if defined skolvane_value (>> "%kept%" set skolvane_value) else >> "%kept%" echo skolvane_value=
set "given="
exit /b 0

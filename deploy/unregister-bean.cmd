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
rem <COMPUTERNAME> is made when it is missing, but not the backup folder
rem itself, so that a mistyped share path fails on every machine at once
rem instead of scattering backups. The lines of "-u" are shown and
rem appended to
rem   <backup folder>\<COMPUTERNAME>.log
rem This machine writes only there and in <COMPUTERNAME>. Everything runs
rem on this machine; nothing is sent anywhere.
rem
rem The script only keeps its arguments and hands them to the tool:
rem "Skolvane -unregister <ProgID or {CLSID}> <backup folder>" does all of
rem the above, checks included, and a deployment system can start it so,
rem with no command prompt at all.
rem
rem Exit status, the tool's own:
rem   0  the bean was removed whole: every line of "-u" says OK.
rem   1  a line of "-u" says Failed. (see the log; run again once the cause
rem      is gone), or the log could not be written: a run is not whole
rem      without its record
rem   2  the argument names no bean on this machine (nothing written)
rem   3  nothing was removed: the backup could not be written, the backup
rem      folder does not exist, COMPUTERNAME is missing or no folder name,
rem      or TEMP could not keep the arguments
rem   4  a refused argument: the first is no ProgID (letters, digits and
rem      periods, at most 39 characters) and no braced CLSID, no backup
rem      folder is given, the folder has more than 200 characters or holds
rem      " %% ! ^ < > | * ? or a tab, the first holds a double quote, or
rem      there are more than two arguments (an empty third one included)
rem and the script's:
rem   5  Skolvane.exe is not beside this script (nothing written)
rem
rem Pass each argument in double quotes.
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
    echo unregister-bean: "%tool%" is missing. 1>&2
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
set "try=%TEMP%\unregister-bean.%RANDOM%%RANDOM%"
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
echo unregister-bean: this command prompt keeps no argument safely; nothing was written or removed. Start "Skolvane -unregister" directly. 1>&2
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
set "skolvane_value=%~3"
if defined skolvane_value goto value_3
set "given=%3"
if not defined given goto values_end
:value_3
call :value
:values_end
>> "%kept%" echo skolvane-values-end

:handover
"%tool%" -from unregister-bean "%kept%"
set "code=%errorlevel%"
rd /s /q "%keep%" >nul 2>&1
rem A status the tool does not give (a tool that ended abnormally) may
rem have removed some of it.
set "status=1"
for %%s in (0 1 2 3 4) do if "%code%"=="%%s" set "status=%%s"
exit /b %status%

:unkept
if defined keep rd /s /q "%keep%" >nul 2>&1
echo unregister-bean: no file for the arguments could be written in TEMP; nothing was written or removed. 1>&2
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

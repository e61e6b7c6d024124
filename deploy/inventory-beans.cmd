@echo off
rem inventory-beans.cmd <folder>
rem
rem Writes the JavaBeans of this machine, as "Skolvane -c" lists them (the
rem Skolvane.exe beside this script), to
rem   <folder>\<COMPUTERNAME>.csv
rem for a deployment system that runs it on every machine and judges a run
rem by its exit status. The tool ("Skolvane -c <file>") writes the table
rem to a temporary file of its run's own beside that name,
rem <COMPUTERNAME>.csv.<number>.tmp, and gives it the name (replacing this
rem machine's earlier table) only once the whole table is written and
rem flushed; otherwise the temporary file is deleted. A reader of the
rem folder therefore sees each machine's earlier table or its new one,
rem never part of one.
rem The folder must exist (the script does not make it, so that a mistyped
rem share path fails at once); this machine writes only files named after
rem itself there. Everything runs on this machine; nothing is sent anywhere.
rem
rem Exit status:
rem   0  the table was written (a header line only when there are no beans)
rem   3  it could not be written: no such folder, no right to write there,
rem      the name taken by a folder or held open, a disk that filled, or
rem      TEMP could not keep the argument (nothing of this run is left in
rem      the folder)
rem   4  a refused argument: none, more than one, an empty one, one of more
rem      than 200 characters, or one holding " %% ! ^ < > | * ? or a tab
rem   5  Skolvane.exe is not beside this script (nothing written)
rem
rem Pass the folder in double quotes. The tool checks it
rem ("Skolvane -check inventory-beans"), and it is only ever used inside
rem double quotes, with delayed expansion off.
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
    echo inventory-beans: "%tool%" is missing. 1>&2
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
set "try=%TEMP%\inventory-beans.%RANDOM%%RANDOM%"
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
echo inventory-beans: this command prompt keeps no argument safely; nothing was written. Start "Skolvane -inventory" directly. 1>&2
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
rem The folder comes back checked: no double quote, percent sign, ! or ^,
rem and no | (the end of line mark below) or line end in it.
set "folder="
"%tool%" -check inventory-beans "%kept%" > "%keep%\folder.txt"
set "code=%errorlevel%"
if "%code%"=="0" for /f "usebackq eol=| delims=" %%a in ("%keep%\folder.txt") do set "folder=%%a"
rd /s /q "%keep%" >nul 2>&1
if "%code%"=="4" exit /b 4
if "%code%"=="3" exit /b 3
if not "%code%"=="0" goto unkept
if not defined folder goto unkept

rem The computer's name becomes a file name: it must be one.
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

set "target=%folder%\%COMPUTERNAME%.csv"
if not exist "%folder%\*" (
    echo inventory-beans: the folder "%folder%" does not exist; nothing was written. 1>&2
    exit /b 3
)
rem Moved onto a folder the table would land inside it.
if exist "%target%\*" goto notwritten

rem The tool writes the table to a new file of its own beside the target,
rem checks every write, flushes it and moves it onto the target only when
rem it is whole; on any fault it leaves the earlier table as it was and
rem nothing of its run, says why on its standard output (sent to the error
rem stream here) and ends with 3. Its status alone decides: the script
rem reads nothing of the table. A redirection that cannot be made leaves
rem the status as it was in some command prompts: it is made non-zero
rem first.
call :nonzero
"%tool%" -c "%target%" 1>&2
if not "%errorlevel%"=="0" goto notwritten
echo inventory-beans: "%target%" written.
exit /b 0

:notwritten
echo inventory-beans: "%target%" could not be written; nothing of this run is left. 1>&2
exit /b 3

:unnamed
echo inventory-beans: COMPUTERNAME is not a name a file can have; nothing was written. 1>&2
exit /b 3

:unkept
if defined keep rd /s /q "%keep%" >nul 2>&1
echo inventory-beans: no file for the argument could be written in TEMP; nothing was written. 1>&2
exit /b 3

rem The subroutines are called without arguments (or with a constant
rem text): a call would expand its arguments a second time. A substring is taken only inside the text:
rem some command prompts read past the end of a shorter one.

:nonzero
exit /b 1

rem Sets length to the number of characters of text, counting up to one
rem more than limit.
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

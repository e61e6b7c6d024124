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
rem      the name taken by a folder or held open, a disk that filled (nothing
rem      of this run is left in the folder)
rem   4  a refused argument: none, more than one, an empty one, one of more
rem      than 200 characters, or one holding " %% ! ^ < > | * ? or a tab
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

rem A double quote would end the quoting of every later use: the folder is
rem first taken without its double quotes, by a search and replace done
rem before its line is parsed, and then compared with itself under delayed
rem expansion, which never parses what it expands. The length comes before
rem that comparison and before any check character by character: a long
rem text checked so takes long in a command prompt, and two long texts
rem compared in one line overrun what some command prompts can hold.
set "unquoted=%folder:"=%"
set "text=%unquoted%"
set "limit=200"
call :measure
if %length% gtr 200 goto refused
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

set "namechars="
call :misread
if defined bad goto refused

set "tool=%~dp0Skolvane.exe"
if not exist "%tool%" (
    echo inventory-beans: "%tool%" is missing. 1>&2
    exit /b 5
)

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

:refused
echo inventory-beans: refused. Usage: inventory-beans.cmd "<folder>", one folder of at most 200 characters. 1>&2
exit /b 4

rem The subroutines are called without arguments: a call would expand its
rem arguments a second time. A substring is taken only inside the text:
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

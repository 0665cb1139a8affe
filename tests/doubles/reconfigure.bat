@echo off
rem The portal server's reconfigure.bat for tests: hands its arguments to the argument
rem recorder and leaves the marker files that the test names.
argdump.exe %1 %2 %3 %4
echo done> %RECONFIGURE_MARKER_A%
echo done> %RECONFIGURE_MARKER_B%

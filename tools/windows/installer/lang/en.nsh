; English texts of the setup program and the uninstaller (the pages themselves come with NSIS).

LangString SecProgramName ${LANG_ENGLISH} "Program and Start menu shortcut"
LangString SecDesktopName ${LANG_ENGLISH} "Desktop shortcut"
LangString SecAutostartName ${LANG_ENGLISH} "Start with Windows in the tray"

LangString FinishText ${LANG_ENGLISH} "Orvimet Screen Recorder needs FFmpeg, which is not included. It uses the ffmpeg.exe entered in its FFmpeg field; otherwise it looks next to the program, in the ffmpeg and ffmpeg\bin folders there, and on the PATH.$\r$\n$\r$\nTo install FFmpeg: winget install Brenk.FFmpeg"

LangString ClosingProgram ${LANG_ENGLISH} "Closing Orvimet Screen Recorder…"
LangString RunningClose ${LANG_ENGLISH} "Orvimet Screen Recorder is running, so its files cannot be replaced.$\r$\n$\r$\nClick OK to close it now, as if you closed its window (if it is recording, it asks you first), or Cancel to quit setup."
LangString RunningStill ${LANG_ENGLISH} "Orvimet Screen Recorder is still running. Close it (end a recording first), then click Retry.$\r$\n$\r$\nCancel quits setup without changing anything."
LangString UnRunningClose ${LANG_ENGLISH} "Orvimet Screen Recorder is running.$\r$\n$\r$\nClick OK to close it now, as if you closed its window (if it is recording, it asks you first), or Cancel to keep it installed."
LangString UnRunningStill ${LANG_ENGLISH} "Orvimet Screen Recorder is still running. Close it (end a recording first), then click Retry.$\r$\n$\r$\nCancel leaves it installed."
LangString NotWritable ${LANG_ENGLISH} "Setup cannot write to the folder$\r$\n$INSTDIR$\r$\n$\r$\nNothing has been installed. Choose a folder you can write to, for example the one suggested."
LangString BadSwitch ${LANG_ENGLISH} "Unknown value of a setup switch:"
LangString NotFullPath ${LANG_ENGLISH} "The folder must be a full path, such as C:\Folder\Orvimet Screen Recorder:"
LangString RemovingEarlier ${LANG_ENGLISH} "Removing the program's earlier copy (recordings and other files there stay) from"

; English texts of the setup program and the uninstaller (the pages themselves come with NSIS).

LangString SecProgramName ${LANG_ENGLISH} "Program and Start menu shortcut"
LangString SecDesktopName ${LANG_ENGLISH} "Desktop shortcut"
LangString SecAutostartName ${LANG_ENGLISH} "Start with Windows in the tray"


LangString ClosingProgram ${LANG_ENGLISH} "Closing Orvimet Screen Recorder…"
LangString RunningClose ${LANG_ENGLISH} "Orvimet Screen Recorder is running, so its files cannot be replaced.$\r$\n$\r$\nClick OK to close it now, as if you closed its window (if it is recording, it asks you first), or Cancel to quit setup."
LangString RunningStill ${LANG_ENGLISH} "Orvimet Screen Recorder is still running. Close it (end a recording first), then click Retry.$\r$\n$\r$\nCancel quits setup without changing anything."
LangString UnRunningClose ${LANG_ENGLISH} "Orvimet Screen Recorder is running.$\r$\n$\r$\nClick OK to close it now, as if you closed its window (if it is recording, it asks you first), or Cancel to keep it installed."
LangString UnRunningStill ${LANG_ENGLISH} "Orvimet Screen Recorder is still running. Close it (end a recording first), then click Retry.$\r$\n$\r$\nCancel leaves it installed."
LangString NotWritable ${LANG_ENGLISH} "Setup cannot write to the folder$\r$\n$INSTDIR$\r$\n$\r$\nNothing has been installed. Choose a folder you can write to, for example the one suggested."
LangString BadSwitch ${LANG_ENGLISH} "Unknown value of a setup switch:"
LangString NotFullPath ${LANG_ENGLISH} "The folder must be a full path, such as C:\Folder\Orvimet Screen Recorder:"
LangString RemovingEarlier ${LANG_ENGLISH} "Removing the program's earlier copy (recordings and other files there stay) from"

; --- The pages' own words, the bundled FFmpeg ---
LangString WelcomeTitle ${LANG_ENGLISH} "Orvimet Screen Recorder ${VERSION}"
LangString WelcomeText ${LANG_ENGLISH} "This setup installs Orvimet Screen Recorder for your user account only; it needs no administrator rights. The program records the whole screen, one monitor or an area you choose into MP4 files, with sound if you wish.$\r$\n$\r$\nFFmpeg, which does the recording, comes with it.$\r$\n$\r$\nIf the program is running, setup offers to close it first. Your settings and recordings are kept.$\r$\n$\r$\n$_CLICK"
LangString LicenseBottom ${LANG_ENGLISH} "Orvimet Screen Recorder is free software under the MIT licence above. The licences of the parts that come with it (Qt, the MinGW-w64 runtime, FFmpeg) are in the licenses folder of the installed program. $_CLICK"
LangString SecFFmpegName ${LANG_ENGLISH} "FFmpeg ${FFMPEG_VERSION}, which records (GPL licence)"
LangString FFmpegKept ${LANG_ENGLISH} "Kept the FFmpeg that is already in $INSTDIR\ffmpeg\bin (not installed by this setup)."
LangString FinishTitle ${LANG_ENGLISH} "Orvimet Screen Recorder is installed"
LangString FinishTextWithFFmpeg ${LANG_ENGLISH} "Orvimet Screen Recorder is ready to record with the FFmpeg installed with it. An FFmpeg you choose in the program's FFmpeg field, or an ffmpeg.exe you put next to the program, is used instead.$\r$\n$\r$\nCtrl+Shift+F9 starts and stops a recording, also while the window is hidden."
LangString FinishTextWithoutFFmpeg ${LANG_ENGLISH} "Orvimet Screen Recorder needs FFmpeg, which you chose not to install. It uses the ffmpeg.exe entered in its FFmpeg field; otherwise it looks next to the program, in the ffmpeg and ffmpeg\bin folders there, and on the PATH.$\r$\n$\r$\nTo install FFmpeg: winget install Brenk.FFmpeg"

; "Open with" for WAV files: one ProgID for each window, listed beside
; whatever program already opens .wav, which stays the default.
WriteRegStr SHCTX "Software\Classes\Growlsmith.Recording" "" "Engine recording"
WriteRegStr SHCTX "Software\Classes\Growlsmith.Recording" "FriendlyTypeName" "Engine recording"
WriteRegStr SHCTX "Software\Classes\Growlsmith.Recording\DefaultIcon" "" "$INSTDIR\Growlsmith.exe,0"
WriteRegStr SHCTX "Software\Classes\Growlsmith.Recording\shell\open" "FriendlyAppName" "Growlsmith"
WriteRegStr SHCTX "Software\Classes\Growlsmith.Recording\shell\open\command" "" '"$INSTDIR\Growlsmith.exe" "%1"'
WriteRegStr SHCTX "Software\Classes\.wav\OpenWithProgids" "Growlsmith.Recording" ""

WriteRegStr SHCTX "Software\Classes\GrowlsmithBank.Ramp" "" "Engine ramp"
WriteRegStr SHCTX "Software\Classes\GrowlsmithBank.Ramp" "FriendlyTypeName" "Engine ramp"
WriteRegStr SHCTX "Software\Classes\GrowlsmithBank.Ramp\DefaultIcon" "" "$INSTDIR\growlsmith-bank.exe,0"
WriteRegStr SHCTX "Software\Classes\GrowlsmithBank.Ramp\shell\open" "FriendlyAppName" "Growlsmith Bank"
WriteRegStr SHCTX "Software\Classes\GrowlsmithBank.Ramp\shell\open\command" "" '"$INSTDIR\growlsmith-bank.exe" "%1"'
WriteRegStr SHCTX "Software\Classes\.wav\OpenWithProgids" "GrowlsmithBank.Ramp" ""

; Explorer reads the associations again.
System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'

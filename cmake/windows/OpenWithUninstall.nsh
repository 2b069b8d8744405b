; What OpenWithInstall.nsh wrote, and nothing of another program's.
DeleteRegValue SHCTX "Software\Classes\.wav\OpenWithProgids" "Growlsmith.Recording"
DeleteRegValue SHCTX "Software\Classes\.wav\OpenWithProgids" "GrowlsmithBank.Ramp"
DeleteRegKey /ifempty SHCTX "Software\Classes\.wav\OpenWithProgids"
DeleteRegKey SHCTX "Software\Classes\Growlsmith.Recording"
DeleteRegKey SHCTX "Software\Classes\GrowlsmithBank.Ramp"
System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'

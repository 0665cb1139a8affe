;;;; BackupSystem=NT
;;;; PRODUCT=VX1
;;;; VERSION=HKEY_LOCAL_MACHINE\SOFTWARE\Varnix\Prod\Version=3.5.0
;;;; DIRECTORY=HKEY_LOCAL_MACHINE\SOFTWARE\Varnix\Prod\InstallDir=C:\Prod
; what the product owns

[HKEY_LOCAL_MACHINE\SOFTWARE\Varnix\Prod]
""="default text"
"Name"="Prod "quoted""
"Home"=hex(2):25,41,25,00
"Port"=dword:ffffffff
"After"="x"
"InstallDir"="C:\Prod"
"Version"="3.5.0.9"

[HKEY_LOCAL_MACHINE\SOFTWARE\Varnix\Prod\Sub]
"Level"=dword:00000002

[HKEY_LOCAL_MACHINE\SOFTWARE\Varnix\Prod\Sub\Deep]
"X"="y"

[HKEY_LOCAL_MACHINE\SOFTWARE\Varnix\List]
{"Path"="C:\bin"}

[HKEY_LOCAL_MACHINE\SOFTWARE\Varnix\Cfg]
"Bvalue1"="1"
"bvalue2"="2"

[HKEY_LOCAL_MACHINE\SOFTWARE\Varnix\Cfg]
"Other"="o"

[HKEY_LOCAL_MACHINE\SOFTWARE\Varnix\Plug\PlugA]
"a"="1"

[HKEY_LOCAL_MACHINE\SOFTWARE\Varnix\Plug\plugB]

[HKEY_LOCAL_MACHINE\SOFTWARE\Varnix\Plug\plugB\Inner]
"b"="2"

[HKEY_CURRENT_USER\Software\Varnix\User]
"U"="1"

[ENV=VXHOME=C:\Prod]

[FILE=C:\Prod\app.ini]

[FOLDER=C:\Prod\data]

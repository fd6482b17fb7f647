// The UI text table and its lookup.
#include "host/ui_text.h"

namespace quibel {

// clang-format off
const UiTextTable UI_TEXT = {{
    // 0
    " QUIBEL %s - Émulateur VG5000µ Philips/Radiola/Schneider",
    " QUIBEL %s - Philips/Radiola/Schneider VG5000µ emulator",
    // 1
    " À propos de QUIBEL",
    " About QUIBEL",
    // 2
    "QUIBEL - Version %s",
    "QUIBEL - Version %s",
    // 3
    "Émulateur pour Linux du VG5000µ Philips/Radiola/Schneider.",
    "Emulator of the Philips/Radiola/Schneider VG5000µ for Linux.",
    // 4
    "Logiciel gratuit pour Linux ; son aide est dans le menu Aide.",
    "Freeware for Linux; its help is in the Help menu.",
    // 5
    "Licence",
    "License",
    // 6
    "QUIBEL est un logiciel gratuit, fourni tel quel, sans aucune garantie,"
    " expresse ou implicite, notamment de bon fonctionnement ou "
    "d'adéquation à un usage particulier. Ses auteurs ne sauraient être "
    "tenus pour responsables d'aucun dommage, perte de données ou autre "
    "préjudice résultant de son utilisation ou de l'impossibilité de "
    "l'utiliser. Vous pouvez l'utiliser, le copier et le distribuer "
    "librement, sans le vendre, à condition de conserver cet avertissement "
    "et d'indiquer toute modification. Les images de ROM du VG5000µ, du "
    "VY5040 et du générateur de caractères de l'EF9345 ne font pas partie "
    "de QUIBEL : elles restent la propriété de leurs ayants droit et vous "
    "devez être autorisé à les utiliser. Philips, Radiola et Schneider sont"
    " des marques de leurs propriétaires.",
    "QUIBEL is free of charge and provided as is, without any warranty, express"
    " or implied, including any warranty of correct operation or of fitness"
    " for a particular purpose. Its authors shall not be held liable for "
    "any damage, loss of data or other harm arising from its use or from "
    "the inability to use it. You may use, copy and distribute it freely, "
    "without selling it, provided that you keep this notice and clearly state any "
    "change you made. The ROM images of the VG5000µ, of the VY5040 and of "
    "the EF9345 character generator are not part of QUIBEL: they remain the"
    " property of their rights holders, and you must be entitled to use "
    "them. Philips, Radiola and Schneider are trademarks of their "
    "respective owners.",
    // 7
    "?",
    "?",
    // 8
    " QUIBEL - Aide",
    " QUIBEL - Help",
    // 9
    "?",
    "?",
    // 10
    " QUIBEL - Anomalie",
    " QUIBEL - Warning",
    // 11
    " QUIBEL - Erreur fatale",
    " QUIBEL - Fatal error",
    // 12
    " QUIBEL - Confirmation",
    " QUIBEL - Confirmation",
    // 13
    "?",
    "?",
    // 14
    "?",
    "?",
    // 15
    "Redémarrage nécessaire - Voulez-vous continuer ?",
    "The computer must restart. Do you want to continue?",
    // 16
    "Si l'anomalie persiste, réinitialisez\nl'ordinateur émulé ou modifiez les\noptions avant de cliquer sur OK",
    "If this warning keeps coming back,\nreset the emulated computer or change\nthe options before clicking OK",
    // 17
    "Erreur d'enregistrement de la fenêtre",
    "Window registration failed",
    // 18
    "Erreur de création de la fenêtre",
    "Window creation failed",
    // 19
    "Erreur CreateDIBSection",
    "CreateDIBSection Failed",
    // 20
    "Erreur d'ouverture du fichier K7",
    "K7 file open error",
    // 21
    "Pas de cassette",
    "Tape unit is empty",
    // 22
    "Fin de cassette. Rembobinage nécessaire.",
    "End of tape. Please rewind.",
    // 23
    "?",
    "?",
    // 24
    "Fichier K7 protégé en écriture",
    "K7 is write protected",
    // 25
    "Copier la sélection dans le presse-papier ?",
    "Copy the selected lines to the clipboard?",
    // 26
    "?",
    "?",
    // 27
    "?",
    "?",
    // 28
    "?",
    "?",
    // 29
    "?",
    "?",
    // 30
    " Configuration du clavier VG5000 AZERTY",
    " VG5000 AZERTY keyboard mapping",
    // 31
    "Scancode VG5000",
    "VG5000 scancode",
    // 32
    "Pour changer la configuration : cliquez sur la touche du VG5000, puis tapez la touche correspondante du PC",
    "To change the key map: click the VG5000 key, then press the matching PC key",
    // 33
    "N'utilisez pas les touches spéciales du système, ni les raccourcis de QUIBEL : Échap, Pause et touches de fonction",
    "Do not use the system's special keys nor QUIBEL's shortcuts: Escape, Pause and the function keys",
    // 34
    "clavier",
    "keyboard",
    // 35
    "manette 0",
    "joystick #0",
    // 36
    "manette 1",
    "joystick #1",
    // 37
    "Valeurs par défaut",
    "Default values",
    // 38
    "Annuler",
    "Cancel",
    // 39
    "Cette touche du PC est déjà utilisée. Si vous répondez OK,\nla touche VG5000 de code %02xh (%s) ne sera plus émulée.",
    "This PC key is already in use. If you click OK, the VG5000 key\nwith scancode %02xh (%s) will no longer be emulated.",
    // 40
    "non émulée",
    "not emulated",
    // 41
    "texte touche inconnu",
    "key text unknown",
    // 42
    "?",
    "?",
    // 43
    "?",
    "?",
    // 44
    "?",
    "?",
    // 45
    "?",
    "?",
    // 46
    "Charger fichier .sd...",
    "Load .sd file...",
    // 47
    "Retirer fichier .sd",
    "Unload .sd file",
    // 48
    "&Fichier",
    "&File",
    // 49
    "Charger cassette...",
    "Load tape...",
    // 50
    "Retirer cassette",
    "Unload tape",
    // 51
    "Simuler le clavier...",
    "Simulate keyboard...",
    // 52
    "Copier l'écran...",
    "Save screenshot...",
    // 53
    "Sauver état actuel...",
    "Save snapshot...",
    // 54
    "Restaurer état...",
    "Restore snapshot...",
    // 55
    "Pause processeur",
    "Processor pause",
    // 56
    "Initialisation prog.",
    "Init program",
    // 57
    "Démarrage à froid",
    "Hard reset",
    // 58
    "Quitter",
    "Exit",
    // 59
    "&Options",
    "&Options",
    // 60
    "Paramètres...",
    "Settings...",
    // 61
    "Configuration du clavier...",
    "Keyboard mapping...",
    // 62
    "&Outils",
    "&Tools",
    // 63
    "Clavier graphique...",
    "Graphic keyboard...",
    // 64
    "Magnétophone...",
    "Tape unit...",
    // 65
    "Mise au point...",
    "Debugger...",
    // 66
    "&Aide",
    "&Help",
    // 67
    "Aide de QUIBEL...",
    "QUIBEL help...",
    // 68
    "À propos de QUIBEL...",
    "About QUIBEL...",
    // 69
    "?",
    "?",
    // 70
    " QUIBEL - Paramètres",
    " QUIBEL - Settings",
    // 71
    "Langue",
    "Language",
    // 72
    "Français",
    "French",
    // 73
    "Anglais",
    "English",
    // 74
    "Cassette",
    "Tape",
    // 75
    "Son audible en sortie",
    "Audible output sound",
    // 76
    "Écriture autorisée",
    "Write enabled",
    // 77
    "Fréquence du processeur Z80",
    "Z80 microprocessor frequency",
    // 78
    "Volume du son",
    "Sound volume",
    // 79
    "Facteur de zoom",
    "Zoom factor",
    // 80
    "Largeur",
    " Width",
    // 81
    "% de 336 pixels",
    "% of 336 pixels",
    // 82
    "Hauteur",
    " Height",
    // 83
    "% de 270 pixels",
    "% of 270 pixels",
    // 84
    "Annuler",
    "Cancel",
    // 85
    "Rétablir les valeurs par défaut",
    "Restore all default values",
    // 86
    "Appliquer",
    "Apply",
    // 87
    "OK",
    "OK",
    // 88
    "Vitesse réelle",
    "Real speed",
    // 89
    "Périphériques",
    "Devices",
    // 90
    " QUIBEL - Mise au point",
    " QUIBEL - Debugger",
    // 91
    "Registres du micro-processeur Z80",
    "Z80 microprocessor registers",
    // 92
    "Confirmer modif.",
    "Confirm change",
    // 93
    "Abandon modif.",
    "Cancel change",
    // 94
    "Ports d'entrées/sorties",
    "I/O ports",
    // 95
    "Désassemblage à l'adresse de PC",
    "Disassembly at PC address",
    // 96
    "Exécution",
    "Execution",
    // 97
    "Point d'arrêt",
    "Breakpoint",
    // 98
    "Exécuter",
    "Exec",
    // 99
    "Arrêter",
    "Stop",
    // 100
    "Désactivé",
    "Disabled",
    // 101
    "Jusqu'au point d'arrêt",
    "Run to the breakpoint",
    // 102
    "Pas à pas",
    "Next step",
    // 103
    "Passer le sous-programme",
    "Step over",
    // 104
    "Désassemblage - Dump - Patch",
    "Disassembly - Dump - Patch",
    // 105
    "Adresse",
    "Address",
    // 106
    "Valeur",
    "Value",
    // 107
    "Rafraîchir",
    "Refresh",
    // 108
    "Modifier",
    "Modify",
    // 109
    "Charger un fichier",
    "Load binary file",
    // 110
    "Octet",
    "Byte",
    // 111
    "Charger 4 Ko",
    "Load 4 KB",
    // 112
    "Dans les listes déroulantes : double-clic pour copier la sélection dans le presse-papier",
    "In every list: double-click to copy the selected lines to the clipboard",
    // 113
    "?",
    "?",
    // 114
    "?",
    "?",
    // 115
    "?",
    "?",
    // 116
    "?",
    "?",
    // 117
    "?",
    "?",
    // 118
    "?",
    "?",
    // 119
    "?",
    "?",
    // 120
    " QUIBEL - Simulation du clavier",
    " QUIBEL - Keyboard simulation",
    // 121
    "Fichier texte à envoyer",
    "Text file to send",
    // 122
    "Parcourir...",
    "Browse...",
    // 123
    "Deux méthodes de simulation du clavier sont possibles :\n- Copier un texte dans le presse-papier et cliquer sur \"Simuler avec le presse-papier\".\n- Sélectionner un fichier texte dans le cadre ci-dessus et cliquer sur \"Simuler avec le fichier texte\".",
    "There are two ways to simulate the keyboard:\n- Copy some text to the clipboard and click \"Simulate with the clipboard\".\n- Select a text file in the box above and click \"Simulate with the text file\".",
    // 124
    "Rafraîchissement de l'écran après chaque caractère",
    "Refresh display after every keystroke",
    // 125
    "Après chaque ligne (plus rapide)",
    "After every new line (faster)",
    // 126
    "?",
    "?",
    // 127
    "Abandonner",
    "Quit",
    // 128
    "Simuler avec le presse-papier",
    "Simulate with the clipboard",
    // 129
    "Simuler avec le fichier texte",
    "Simulate with the text file",
    // 130
    " QUIBEL - Clavier du VG5000",
    " QUIBEL - VG5000 keyboard",
    // 131
    "?",
    "?",
    // 132
    "Nouvelle copie d'écran effectuée",
    "New screenshot saved",
    // 133
    "Le nombre maximum de copies d'écrans est 99",
    "Maximum screenshot number is 99",
    // 134
    "Erreur de copie d'écran",
    "Screenshot error",
    // 135
    "Nouvelle sauvegarde effectuée",
    "New snapshot saved",
    // 136
    "Le nombre maximum de sauvegardes est 99",
    "Maximum snapshot number is 99",
    // 137
    "Erreur de sauvegarde",
    "Snapshot error",
    // 138
    "Sauvegarde restaurée",
    "Snapshot loaded",
    // 139
    "?",
    "?",
    // 140
    " QUIBEL - Magnétophone",
    " QUIBEL - Tape unit",
    // 141
    "Lecture seule",
    "Read only",
    // 142
    "Charger .k7",
    "Load .k7",
    // 143
    "Retirer .k7",
    "Unload .k7",
    // 144
    "?",
    "?",
    // 145
    "Erreur d'accès au presse-papier",
    "Clipboard access error",
    // 146
    "?",
    "?",
    // 147
    "?",
    "?",
    // 148
    "?",
    "?",
    // 149
    "?",
    "?",
    // 150
    "Image de ROM manquante ou de taille incorrecte :",
    "ROM image missing or of the wrong size:",
    // 151
    "Chemin trop long pour les réglages et les sauvegardes (259 caractères au plus), il n'y sera pas gardé :",
    "Path too long for the settings and snapshots (259 characters at most); it is not kept in them:",
    // 152
    "&Ouvrir...",
    "&Open...",
    // 153
    "Fichiers &récents",
    "&Recent files",
    // 154
    "(aucun)",
    "(none)",
    // 155
    "Micrologiciels...",
    "Firmware...",
    // 156
    "Clavier naturel (par caractère)",
    "Natural keyboard (type by character)",
    // 157
    "Turbo",
    "Turbo",
    // 158
    "Plein écran",
    "Full screen",
    // 159
    "En pause",
    "Paused",
    // 160
    "Accéléré",
    "Fast",
    // 161
    "Démarrer les cassettes automatiquement",
    "Start tapes automatically",
    // 162
    "Accélérer pendant la lecture de cassette",
    "Speed up while the tape runs",
    // 163
    "Copies d'écran rapides (F12) en PNG",
    "Quick screenshots (F12) as PNG",
    // 164
    "Type de fichier inconnu :",
    "Unknown kind of file:",
    // 165
    "Fichiers du VG5000 (*.k7 *.wav *.mrx *.sd *.bas *.txt)",
    "VG5000 files (*.k7 *.wav *.mrx *.sd *.bas *.txt)",
    // 166
    "Tous les fichiers (*)",
    "All files (*)",
    // 167
    "Copie d'écran rapide",
    "Quick screenshot",
    // 168
    "Sauvegarde rapide",
    "Quick snapshot",
    // 169
    "Restauration rapide",
    "Quick restore",
    // 170
    "Images PNG (*.png)",
    "PNG pictures (*.png)",
    // 171
    "Images BMP (*.bmp)",
    "Bitmap pictures (*.bmp)",
    // 172
    "Vérifiez les images dans la fenêtre Micrologiciels (menu Options).",
    "See the Firmware window (Options menu).",
    // 173
    "Enregistrement WAV en partie illisible (octets perdus) :",
    "WAV recording partly undecodable (bytes lost):",
    // 174
    "Enregistrer la cassette en K7...",
    "Save tape as K7...",
    // 175
    "Exporter en WAV...",
    "Export as WAV...",
    // 176
    "Importer un WAV...",
    "Import WAV...",
    // 177
    "Exporter le programme en texte...",
    "Export program as text...",
    // 178
    "Importer un texte en cassette...",
    "Import text as tape...",
    // 179
    "Programme en mémoire",
    "Program in memory",
    // 180
    "Programme à exporter :",
    "Program to export:",
    // 181
    "Aucun programme BASIC sur la cassette ni en mémoire.",
    "No BASIC program on the tape or in memory.",
    // 182
    "Nom de l'enregistrement (6 caractères au plus) :",
    "Name of the recording (six characters at most):",
    // 183
    "Ligne %d, colonne %d :",
    "Line %d, column %d:",
    // 184
    "pas de numéro de ligne",
    "no line number",
    // 185
    "numéro de ligne hors limites (0 à 65529)",
    "line number out of range (0 to 65529)",
    // 186
    "ligne trop longue",
    "line too long",
    // 187
    "caractère que le VG5000 ne connaît pas",
    "a character the VG5000 cannot type",
    // 188
    "séquence \\x incorrecte (\\xNN ou \\\\ attendu)",
    "bad escape (\\xNN or \\\\ expected)",
    // 189
    "programme trop long",
    "program too large",
    // 190
    "Le fichier n'a pas pu être écrit :",
    "The file could not be written:",
    // 191
    "Enregistrements WAV (*.wav)",
    "WAV recordings (*.wav)",
    // 192
    "Listings BASIC (*.bas *.txt)",
    "BASIC listings (*.bas *.txt)",
    // 193
    "Images de cassette K7 (*.k7)",
    "K7 tape images (*.k7)",
    // 194
    "Enregistrement WAV illisible :",
    "WAV recording cannot be read:",
    // 195
    "Bureau",
    "Desktop",
    // 196
    "La cassette n'a pas pu être réécrite, elle reste en place :",
    "The tape could not be written back; it stays in the deck:",
    // 197
    "La carte SD n'a pas pu être réécrite, elle reste en place :",
    "The SD card could not be written back; it stays in place:",
    // 198
    "Fichier de clavier refusé, clavier par défaut utilisé :",
    "Key map file refused, the default map is used:",
    // 199
    "Fichier de réglages illisible, réglages par défaut utilisés :",
    "Settings file unreadable, the defaults are used:",
    // 200
    "ROM utilisateur illisible :",
    "User ROM cannot be read:",
    // 201
    "Fichier introuvable, gardé dans les réglages pour la prochaine fois :",
    "File not found, kept in the settings for next time:",
    // 202
    "Erreur d'ouverture de la carte SD",
    "SD card file open error",
    // 203
    "Impossible d'écrire dans le fichier de l'imprimante :",
    "The printer file cannot be written:",
    // 204
    "Ces données n'ont pas pu être écrites et seront perdues si vous quittez :",
    "This data could not be written and will be lost if you quit:",
    // 205
    "Réessayer",
    "Retry",
    // 206
    "Enregistrer sous...",
    "Save as...",
    // 207
    "Abandonner",
    "Discard",
    // 208
    "Impossible d'écrire le fichier :",
    "The file cannot be written:",
    // 209
    "Impossible de lire le fichier :",
    "The file cannot be read:",
    // 210
    "Pg Suiv ou Alt+Entrée pour quitter le plein écran",
    "Page Down or Alt+Return to leave full screen",
    // 211: what was written, and the file's name
    "%1 : %2",
    "%1: %2",
    // 212
    "Cliquer pour ouvrir son dossier",
    "Click to open its folder",
    // 213
    "Image",
    "Picture",
    // 214
    "Agrandissement entier (net)",
    "Integer scaling (sharp)",
    // 215
    "Lissée, à la taille de la fenêtre",
    "Smooth, fills the window",
    // 216
    "Étirée / zoom libre",
    "Stretch / free zoom",
    // 217
    "Lignes de balayage (aspect téléviseur)",
    "Scanlines (TV look)",
    // 218
    "Pause quand la fenêtre est en arrière-plan",
    "Pause when in background",
    // 219
    "Le programme BASIC en mémoire n'est enregistré sur aucune cassette : "
    "le redémarrage l'effacera.",
    "The BASIC program in memory is not saved on any tape: restarting will erase it.",
    // 220
    "Redémarrer",
    "Restart",
    // 221
    "Ne plus demander",
    "Don't ask again",
    // 222
    "Demander avant qu'un redémarrage efface le programme",
    "Ask before a restart erases the program",
    // 223
    "Mémoire vive (RAM)",
    "RAM",
    // 224
    "Mémoire morte (ROM)",
    "ROM",
    // 225
    "Standard (16 Ko)",
    "Standard (16 KB)",
    // 226
    "16 Ko + 16 Ko",
    "16 KB + 16 KB",
    // 227
    "16 Ko + 32 Ko",
    "16 KB + 32 KB",
    // 228
    "VY5040 (carte SD)",
    "VY5040 (SD card)",
    // 229
    "Cycles",
    "Cycles",
    // 230
    "Cycle IRQ",
    "IRQ cycle",
    // 231
    "Cycle de ligne",
    "Line cycle",
    // 232
    "Numéro de ligne",
    "Line number",
    // 233
    "Écrire la trace",
    "Write trace",
    // 234
    "Trace des 10000 dernières adresses exécutées écrite dans :",
    "Trace of the last 10000 addresses executed written to:",
    // 235
    " QUIBEL - Information",
    " QUIBEL - Information",
    // 236
    "COMPTEUR",
    "COUNTER",
    // 237
    "MAGNÉTOPHONE K7 QUIBEL",
    "QUIBEL K7 DATA RECORDER",
    // 238
    "STOP\nÉJECTION",
    "STOP\nEJECT",
    // 239
    "Pour garder une touche enfoncée, relâchez le bouton de la souris en dehors "
    "de la touche ; cliquez-la de nouveau pour la relâcher.",
    "To keep a key down, release the mouse button outside the key; click it again to "
    "release it.",
    // 240
    "Images de carte SD (*.sd)",
    "SD card images (*.sd)",
    // 241
    "Sauvegardes QUIBEL (*.mrx)",
    "QUIBEL snapshots (*.mrx)",
    // 242
    "Fichiers texte (*.txt)",
    "Text files (*.txt)",
    // 243
    "Fichiers binaires (*.bin)",
    "Binary files (*.bin)",
    // 244
    "Clavier : naturel",
    "Keyboard: natural",
    // 245
    "Clavier : positions AZERTY",
    "Keyboard: AZERTY positions",
    // 246
    "Cliquer pour changer de mode (aussi dans le menu Options, « Clavier naturel (par caractère) »).\n"
    "Naturel : chaque touche tape le caractère qu'elle porte sur le clavier du PC.\n"
    "Positions AZERTY : chaque touche du PC est la touche du VG5000 à la même place.\n"
    "Flèches, espace et RETURN sont les mêmes dans les deux modes.",
    "Click to switch the mode (also in the Options menu, \"Natural keyboard (type by character)\").\n"
    "Natural: each key types the character it shows on the PC keyboard.\n"
    "AZERTY positions: each PC key is the VG5000 key at the same place.\n"
    "Arrows, space and RETURN are the same in both modes.",
    // 247
    "Naturel",
    "Natural",
    // 248
    "AZERTY",
    "AZERTY",
    // 249
    "Le fichier de réglages n'a pas pu être utilisé, il sera gardé sous le nom :",
    "The settings file could not be used; it will be kept as:",
    // 250
    "Les réglages n'ont pas pu être enregistrés :",
    "The settings could not be saved:",
    // 251
    "La cassette de la sauvegarde est en lecture seule, son fichier n'est jamais écrit :",
    "The snapshot's tape is read only; its file is never written:",
    // 252
    "La cassette de la sauvegarde garde ses modifications en mémoire sans écraser son "
    "fichier ; enregistrez-la sous un autre nom pour les garder :",
    "The snapshot's tape keeps its changes in memory without writing over its file; save it "
    "under another name to keep them:",
    // 253
    "CSAVE non enregistré : aucune cassette dans le lecteur. Créez-en une, puis refaites le "
    "CSAVE.",
    "CSAVE not recorded: there is no tape in the deck. Create one, then CSAVE again.",
    // 254
    "CSAVE non enregistré : la cassette est protégée en écriture. Autorisez l'écriture, puis "
    "refaites le CSAVE.",
    "CSAVE not recorded: the tape is write-protected. Allow writing, then CSAVE again.",
    // 255
    "CSAVE non enregistré : cette cassette est en lecture seule. Enregistrez-la en K7, puis "
    "refaites le CSAVE.",
    "CSAVE not recorded: this tape is read only. Save it as K7, then CSAVE again.",
    // 256
    "Créer une cassette...",
    "Create tape...",
    // 257
    "Autoriser l'écriture",
    "Allow writing",
    // 258
    "Garder en mémoire",
    "Keep in memory",
    // 259
    "Cassette pleine : l'enregistrement est incomplet. Enregistrez sur une "
    "autre cassette :",
    "Tape full: the recording is incomplete. Save it on another tape:",
    // 260
    "Décodage de l'enregistrement :",
    "Decoding the recording:",
}};
// clang-format on

namespace {

// The language setting ui_text(entry) follows; only one of the two is set.
const std::uint8_t* bound_language_u8 = nullptr;
const std::int32_t* bound_language_i32 = nullptr;

} // namespace

UiText ui_text_for(Warning warning) {
    switch (warning) {
    case Warning::firmware_missing:
        return UiText::firmware_missing;
    case Warning::path_too_long:
        return UiText::path_too_long;
    case Warning::tape_open_failed:
        return UiText::k7_open_error;
    case Warning::tape_write_back_failed:
        return UiText::tape_write_back_kept;
    case Warning::tape_end:
        return UiText::tape_end;
    case Warning::tape_write_protected:
        return UiText::k7_write_protected;
    case Warning::tape_damaged:
        return UiText::wav_partly_undecodable;
    case Warning::snapshot_unreadable:
        return UiText::snapshot_error;
    case Warning::sd_open_failed:
        return UiText::sd_open_error;
    case Warning::sd_write_back_failed:
        return UiText::sd_write_back_kept;
    case Warning::key_map_refused:
        return UiText::key_map_refused;
    case Warning::settings_unreadable:
        return UiText::settings_unreadable;
    case Warning::user_rom_unreadable:
        return UiText::user_rom_unreadable;
    case Warning::media_missing:
        return UiText::media_missing;
    case Warning::printer_failed:
        return UiText::printer_failed;
    case Warning::settings_kept_aside:
        return UiText::settings_kept_aside;
    case Warning::snapshot_tape_read_only:
        return UiText::snapshot_tape_read_only;
    case Warning::snapshot_tape_kept:
        return UiText::snapshot_tape_kept;
    case Warning::tape_none:
        return UiText::csave_no_tape;
    case Warning::tape_full:
        return UiText::tape_full;
    }
    return UiText::warning_caption;
}

bool ui_text_advice_helps(UiText entry) {
    return entry == UiText::tape_end || entry == UiText::k7_write_protected;
}

const char* ui_text(UiText entry, int language) {
    const int index = static_cast<int>(entry);
    if (index < 0 || index >= UI_TEXT_COUNT)
        return "?";
    return UI_TEXT.text[2 * index + (language == UI_LANGUAGE_ENGLISH ? 1 : 0)];
}

int ui_text_language() {
    int language = UI_LANGUAGE_FRENCH;
    if (bound_language_u8 != nullptr)
        language = *bound_language_u8;
    else if (bound_language_i32 != nullptr)
        language = *bound_language_i32;
    return language == UI_LANGUAGE_ENGLISH ? UI_LANGUAGE_ENGLISH : UI_LANGUAGE_FRENCH;
}

const char* ui_text(UiText entry) {
    return ui_text(entry, ui_text_language());
}

void ui_text_bind_language(const std::uint8_t* language) {
    bound_language_u8 = language;
    bound_language_i32 = nullptr;
}

void ui_text_bind_language(const std::int32_t* language) {
    bound_language_i32 = language;
    bound_language_u8 = nullptr;
}

std::string warning_line(Warning warning, std::string_view detail) {
    std::string text = ui_text(ui_text_for(warning));
    // Texts are written for message boxes: one line on a console.
    for (char& ch : text)
        if (ch == '\n')
            ch = ' ';
    if (!detail.empty()) {
        if (text.empty() || text.back() != ':')
            text += ':';
        text += ' ';
        text += detail;
    }
    return text;
}

} // namespace quibel

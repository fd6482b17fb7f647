// The UI text table and its lookup.
#include "host/ui_text.h"

namespace quibel {

namespace {

// clang-format off
constexpr UiTextEntry UI_TEXTS[] = {
    // The main window: its title, menus, status bar and notices.
    {UiText::window_title,
     " QUIBEL %s - Émulateur VG5000µ Philips/Radiola/Schneider",
     " QUIBEL %s - Philips/Radiola/Schneider VG5000µ emulator"},
    {UiText::menu_file,
     "&Fichier",
     "&File"},
    {UiText::menu_open,
     "&Ouvrir...",
     "&Open..."},
    {UiText::menu_recent_files,
     "Fichiers &récents",
     "&Recent files"},
    {UiText::recent_files_none,
     "(aucun)",
     "(none)"},
    {UiText::menu_tape_load,
     "Charger cassette...",
     "Load tape..."},
    {UiText::menu_tape_unload,
     "Retirer cassette",
     "Unload tape"},
    {UiText::menu_tape_save_k7,
     "Enregistrer la cassette en K7...",
     "Save tape as K7..."},
    {UiText::menu_program_export_text,
     "Exporter le programme en texte...",
     "Export program as text..."},
    {UiText::menu_text_import_tape,
     "Importer un texte en cassette...",
     "Import text as tape..."},
    {UiText::menu_sd_load,
     "Charger fichier .sd...",
     "Load .sd file..."},
    {UiText::menu_sd_unload,
     "Retirer fichier .sd",
     "Unload .sd file"},
    {UiText::menu_keysim,
     "Simuler le clavier...",
     "Simulate keyboard..."},
    {UiText::menu_screenshot,
     "Copier l'écran...",
     "Save screenshot..."},
    {UiText::menu_quick_screenshot,
     "Copie d'écran rapide",
     "Quick screenshot"},
    {UiText::menu_snapshot_save,
     "Sauver état actuel...",
     "Save snapshot..."},
    {UiText::menu_quick_save,
     "Sauvegarde rapide",
     "Quick snapshot"},
    {UiText::menu_snapshot_restore,
     "Restaurer état...",
     "Restore snapshot..."},
    {UiText::menu_quick_restore,
     "Restauration rapide",
     "Quick restore"},
    {UiText::menu_pause,
     "Pause processeur",
     "Processor pause"},
    {UiText::menu_program_reset,
     "Initialisation prog.",
     "Init program"},
    {UiText::menu_hard_reset,
     "Démarrage à froid",
     "Hard reset"},
    {UiText::menu_exit,
     "Quitter",
     "Exit"},
    {UiText::menu_options,
     "&Options",
     "&Options"},
    {UiText::menu_settings,
     "Paramètres...",
     "Settings..."},
    {UiText::menu_keymap,
     "Configuration du clavier...",
     "Keyboard mapping..."},
    {UiText::menu_natural_keyboard,
     "Clavier naturel (par caractère)",
     "Natural keyboard (type by character)"},
    {UiText::menu_turbo,
     "Turbo",
     "Turbo"},
    {UiText::menu_full_screen,
     "Plein écran",
     "Full screen"},
    {UiText::menu_firmware,
     "Micrologiciels...",
     "Firmware..."},
    {UiText::menu_tools,
     "&Outils",
     "&Tools"},
    {UiText::menu_graphic_keyboard,
     "Clavier graphique...",
     "Graphic keyboard..."},
    {UiText::menu_tape_window,
     "Magnétophone...",
     "Tape unit..."},
    {UiText::menu_debugger,
     "Mise au point...",
     "Debugger..."},
    {UiText::menu_help,
     "&Aide",
     "&Help"},
    {UiText::menu_help_window,
     "Aide de QUIBEL...",
     "QUIBEL help..."},
    {UiText::menu_about,
     "À propos de QUIBEL...",
     "About QUIBEL..."},
    {UiText::status_paused,
     "En pause",
     "Paused"},
    {UiText::status_fast,
     "Accéléré",
     "Fast"},
    {UiText::keyboard_natural,
     "Clavier : naturel",
     "Keyboard: natural"},
    {UiText::keyboard_positional,
     "Clavier : positions AZERTY",
     "Keyboard: AZERTY positions"},
    {UiText::keyboard_mode_tip,
     "Cliquer pour changer de mode (aussi dans le menu Options, « Clavier naturel (par caractère) »).\n"
     "Naturel : chaque touche tape le caractère qu'elle porte sur le clavier du PC.\n"
     "Positions AZERTY : chaque touche du PC est la touche du VG5000 à la même place.\n"
     "Flèches, espace et RETURN sont les mêmes dans les deux modes.",
     "Click to switch the mode (also in the Options menu, \"Natural keyboard (type by character)\").\n"
     "Natural: each key types the character it shows on the PC keyboard.\n"
     "AZERTY positions: each PC key is the VG5000 key at the same place.\n"
     "Arrows, space and RETURN are the same in both modes."},
    {UiText::keyboard_natural_short,
     "Naturel",
     "Natural"},
    {UiText::keyboard_positional_short,
     "AZERTY",
     "AZERTY"},
    {UiText::fullscreen_leave,
     "Pg Suiv ou Alt+Entrée pour quitter le plein écran",
     "Page Down or Alt+Return to leave full screen"},
    // What was written, and the file's name.
    {UiText::file_notice,
     "%1 : %2",
     "%1: %2"},
    {UiText::click_opens_folder,
     "Cliquer pour ouvrir son dossier",
     "Click to open its folder"},
    {UiText::screenshot_saved,
     "Nouvelle copie d'écran effectuée",
     "New screenshot saved"},
    {UiText::screenshot_max,
     "Le nombre maximum de copies d'écrans est 99",
     "Maximum screenshot number is 99"},
    {UiText::screenshot_error,
     "Erreur de copie d'écran",
     "Screenshot error"},
    {UiText::snapshot_saved,
     "Nouvelle sauvegarde effectuée",
     "New snapshot saved"},
    {UiText::snapshot_max,
     "Le nombre maximum de sauvegardes est 99",
     "Maximum snapshot number is 99"},
    {UiText::snapshot_error,
     "Erreur de sauvegarde",
     "Snapshot error"},
    {UiText::snapshot_loaded,
     "Sauvegarde restaurée",
     "Snapshot loaded"},
    // Message boxes: captions, buttons, questions.
    {UiText::warning_caption,
     " QUIBEL - Anomalie",
     " QUIBEL - Warning"},
    {UiText::fatal_error_caption,
     " QUIBEL - Erreur fatale",
     " QUIBEL - Fatal error"},
    {UiText::confirmation_caption,
     " QUIBEL - Confirmation",
     " QUIBEL - Confirmation"},
    {UiText::information_caption,
     " QUIBEL - Information",
     " QUIBEL - Information"},
    {UiText::warning_reset_advice,
     "Si l'anomalie persiste, réinitialisez\nl'ordinateur émulé ou modifiez les\noptions avant de cliquer sur OK",
     "If this warning keeps coming back,\nreset the emulated computer or change\nthe options before clicking OK"},
    {UiText::ok,
     "OK",
     "OK"},
    {UiText::cancel,
     "Annuler",
     "Cancel"},
    {UiText::apply,
     "Appliquer",
     "Apply"},
    {UiText::retry,
     "Réessayer",
     "Retry"},
    {UiText::save_as,
     "Enregistrer sous...",
     "Save as..."},
    {UiText::discard,
     "Abandonner",
     "Discard"},
    {UiText::display_setup_failed,
     "Erreur CreateDIBSection",
     "CreateDIBSection Failed"},
    {UiText::restart_question,
     "Redémarrage nécessaire - Voulez-vous continuer ?",
     "The computer must restart. Do you want to continue?"},
    {UiText::program_lost_by_reset,
     "Le programme BASIC en mémoire n'est enregistré sur aucune cassette : "
     "le redémarrage l'effacera.",
     "The BASIC program in memory is not saved on any tape: restarting will erase it."},
    {UiText::restart,
     "Redémarrer",
     "Restart"},
    {UiText::dont_ask_again,
     "Ne plus demander",
     "Don't ask again"},
    {UiText::write_back_lost,
     "Ces données n'ont pas pu être écrites et seront perdues si vous quittez :",
     "This data could not be written and will be lost if you quit:"},
    {UiText::file_cannot_be_written,
     "Impossible d'écrire le fichier :",
     "The file cannot be written:"},
    {UiText::file_cannot_be_read,
     "Impossible de lire le fichier :",
     "The file cannot be read:"},
    {UiText::settings_not_saved,
     "Les réglages n'ont pas pu être enregistrés :",
     "The settings could not be saved:"},
    {UiText::create_tape,
     "Créer une cassette...",
     "Create tape..."},
    {UiText::allow_writing,
     "Autoriser l'écriture",
     "Allow writing"},
    {UiText::keep_in_memory,
     "Garder en mémoire",
     "Keep in memory"},
    {UiText::csave_tape_protected,
     "CSAVE non enregistré : la cassette est protégée en écriture. Autorisez l'écriture, puis "
     "refaites le CSAVE.",
     "CSAVE not recorded: the tape is write-protected. Allow writing, then CSAVE again."},
    {UiText::csave_tape_read_only,
     "CSAVE non enregistré : cette cassette est en lecture seule. Enregistrez-la en K7, puis "
     "refaites le CSAVE.",
     "CSAVE not recorded: this tape is read only. Save it as K7, then CSAVE again."},
    {UiText::unknown_kind_of_file,
     "Type de fichier inconnu :",
     "Unknown kind of file:"},
    // The warnings of the emulation (ui_text_for).
    {UiText::firmware_missing,
     "Image de ROM manquante ou de taille incorrecte :",
     "ROM image missing or of the wrong size:"},
    {UiText::path_too_long,
     "Chemin trop long pour les réglages et les sauvegardes (259 caractères au plus), il n'y sera pas gardé :",
     "Path too long for the settings and snapshots (259 characters at most); it is not kept in them:"},
    {UiText::tape_open_failed,
     "Erreur d'ouverture du fichier K7",
     "K7 file open error"},
    {UiText::tape_write_back_failed,
     "La cassette n'a pas pu être réécrite, elle reste en place :",
     "The tape could not be written back; it stays in the deck:"},
    {UiText::tape_end,
     "Fin de cassette. Rembobinage nécessaire.",
     "End of tape. Please rewind."},
    {UiText::tape_write_protected,
     "Fichier K7 protégé en écriture",
     "K7 is write protected"},
    {UiText::tape_damaged,
     "Enregistrement WAV en partie illisible (octets perdus) :",
     "WAV recording partly undecodable (bytes lost):"},
    {UiText::sd_open_failed,
     "Erreur d'ouverture de la carte SD",
     "SD card file open error"},
    {UiText::sd_write_back_failed,
     "La carte SD n'a pas pu être réécrite, elle reste en place :",
     "The SD card could not be written back; it stays in place:"},
    {UiText::key_map_refused,
     "Fichier de clavier refusé, clavier par défaut utilisé :",
     "Key map file refused, the default map is used:"},
    {UiText::settings_unreadable,
     "Fichier de réglages illisible, réglages par défaut utilisés :",
     "Settings file unreadable, the defaults are used:"},
    {UiText::user_rom_unreadable,
     "ROM utilisateur illisible :",
     "User ROM cannot be read:"},
    {UiText::media_missing,
     "Fichier introuvable, gardé dans les réglages pour la prochaine fois :",
     "File not found, kept in the settings for next time:"},
    {UiText::printer_failed,
     "Impossible d'écrire dans le fichier de l'imprimante :",
     "The printer file cannot be written:"},
    {UiText::settings_kept_aside,
     "Le fichier de réglages n'a pas pu être utilisé, il sera gardé sous le nom :",
     "The settings file could not be used; it will be kept as:"},
    {UiText::snapshot_tape_read_only,
     "La cassette de la sauvegarde est en lecture seule, son fichier n'est jamais écrit :",
     "The snapshot's tape is read only; its file is never written:"},
    {UiText::snapshot_tape_kept,
     "La cassette de la sauvegarde garde ses modifications en mémoire sans écraser son "
     "fichier ; enregistrez-la sous un autre nom pour les garder :",
     "The snapshot's tape keeps its changes in memory without writing over its file; save it "
     "under another name to keep them:"},
    {UiText::tape_none,
     "CSAVE non enregistré : aucune cassette dans le lecteur. Créez-en une, puis refaites le "
     "CSAVE.",
     "CSAVE not recorded: there is no tape in the deck. Create one, then CSAVE again."},
    {UiText::tape_full,
     "Cassette pleine : l'enregistrement est incomplet. Enregistrez sur une "
     "autre cassette :",
     "Tape full: the recording is incomplete. Save it on another tape:"},
    // The file choosers' filters.
    {UiText::filter_vg5000_files,
     "Fichiers du VG5000 (*.k7 *.wav *.mrx *.sd *.bas *.txt)",
     "VG5000 files (*.k7 *.wav *.mrx *.sd *.bas *.txt)"},
    {UiText::filter_all_files,
     "Tous les fichiers (*)",
     "All files (*)"},
    {UiText::filter_k7,
     "Images de cassette K7 (*.k7)",
     "K7 tape images (*.k7)"},
    {UiText::filter_wav,
     "Enregistrements WAV (*.wav)",
     "WAV recordings (*.wav)"},
    {UiText::filter_sd,
     "Images de carte SD (*.sd)",
     "SD card images (*.sd)"},
    {UiText::filter_mrx,
     "Sauvegardes QUIBEL (*.mrx)",
     "QUIBEL snapshots (*.mrx)"},
    {UiText::filter_png,
     "Images PNG (*.png)",
     "PNG pictures (*.png)"},
    {UiText::filter_bmp,
     "Images BMP (*.bmp)",
     "Bitmap pictures (*.bmp)"},
    {UiText::filter_basic_listings,
     "Listings BASIC (*.bas *.txt)",
     "BASIC listings (*.bas *.txt)"},
    {UiText::filter_text_files,
     "Fichiers texte (*.txt)",
     "Text files (*.txt)"},
    {UiText::filter_bin,
     "Fichiers binaires (*.bin)",
     "Binary files (*.bin)"},
    // Tape conversions and BASIC listings.
    {UiText::tape_export_wav,
     "Exporter en WAV...",
     "Export as WAV..."},
    {UiText::tape_import_wav,
     "Importer un WAV...",
     "Import WAV..."},
    {UiText::decoding_wav,
     "Décodage de l'enregistrement :",
     "Decoding the recording:"},
    {UiText::program_to_export,
     "Programme à exporter :",
     "Program to export:"},
    {UiText::program_in_memory,
     "Programme en mémoire",
     "Program in memory"},
    {UiText::no_basic_program,
     "Aucun programme BASIC sur la cassette ni en mémoire.",
     "No BASIC program on the tape or in memory."},
    {UiText::recording_name,
     "Nom de l'enregistrement (6 caractères au plus) :",
     "Name of the recording (six characters at most):"},
    {UiText::file_not_written,
     "Le fichier n'a pas pu être écrit :",
     "The file could not be written:"},
    {UiText::listing_error_position,
     "Ligne %d, colonne %d :",
     "Line %d, column %d:"},
    {UiText::listing_no_line_number,
     "pas de numéro de ligne",
     "no line number"},
    {UiText::listing_line_number_out_of_range,
     "numéro de ligne hors limites (0 à 65529)",
     "line number out of range (0 to 65529)"},
    {UiText::listing_line_too_long,
     "ligne trop longue",
     "line too long"},
    {UiText::listing_character_not_typable,
     "caractère que le VG5000 ne connaît pas",
     "a character the VG5000 cannot type"},
    {UiText::listing_bad_escape,
     "séquence \\x incorrecte (\\xNN ou \\\\ attendu)",
     "bad escape (\\xNN or \\\\ expected)"},
    {UiText::listing_program_too_large,
     "programme trop long",
     "program too large"},
    // The About box and the help window.
    {UiText::about_title,
     " À propos de QUIBEL",
     " About QUIBEL"},
    {UiText::about_version,
     "QUIBEL - Version %s",
     "QUIBEL - Version %s"},
    {UiText::about_description,
     "Émulateur pour Linux du VG5000µ Philips/Radiola/Schneider.",
     "Emulator of the Philips/Radiola/Schneider VG5000µ for Linux."},
    {UiText::about_freeware,
     "Logiciel gratuit pour Linux ; son aide est dans le menu Aide.",
     "Freeware for Linux; its help is in the Help menu."},
    {UiText::license_title,
     "Licence",
     "License"},
    {UiText::license_text,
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
     "respective owners."},
    {UiText::help_title,
     " QUIBEL - Aide",
     " QUIBEL - Help"},
    // The options dialog.
    {UiText::options_title,
     " QUIBEL - Paramètres",
     " QUIBEL - Settings"},
    {UiText::language_group,
     "Langue",
     "Language"},
    {UiText::french,
     "Français",
     "French"},
    {UiText::english,
     "Anglais",
     "English"},
    {UiText::tape_group,
     "Cassette",
     "Tape"},
    {UiText::tape_sound_audible,
     "Son audible en sortie",
     "Audible output sound"},
    {UiText::tape_write_enabled,
     "Écriture autorisée",
     "Write enabled"},
    {UiText::real_speed,
     "Vitesse réelle",
     "Real speed"},
    {UiText::devices_group,
     "Périphériques",
     "Devices"},
    {UiText::vy5040_sd_card,
     "VY5040 (carte SD)",
     "VY5040 (SD card)"},
    {UiText::ram_group,
     "Mémoire vive (RAM)",
     "RAM"},
    {UiText::rom_group,
     "Mémoire morte (ROM)",
     "ROM"},
    {UiText::ram_standard,
     "Standard (16 Ko)",
     "Standard (16 KB)"},
    {UiText::ram_16_16,
     "16 Ko + 16 Ko",
     "16 KB + 16 KB"},
    {UiText::ram_16_32,
     "16 Ko + 32 Ko",
     "16 KB + 32 KB"},
    {UiText::cpu_frequency,
     "Fréquence du processeur Z80",
     "Z80 microprocessor frequency"},
    {UiText::zoom_group,
     "Facteur de zoom",
     "Zoom factor"},
    {UiText::zoom_width,
     "Largeur",
     " Width"},
    {UiText::zoom_width_unit,
     "% de 336 pixels",
     "% of 336 pixels"},
    {UiText::zoom_height,
     "Hauteur",
     " Height"},
    {UiText::zoom_height_unit,
     "% de 270 pixels",
     "% of 270 pixels"},
    {UiText::volume_group,
     "Volume du son",
     "Sound volume"},
    {UiText::restore_all_defaults,
     "Rétablir les valeurs par défaut",
     "Restore all default values"},
    {UiText::desktop_group,
     "Bureau",
     "Desktop"},
    {UiText::option_tape_autostart,
     "Démarrer les cassettes automatiquement",
     "Start tapes automatically"},
    {UiText::option_tape_speed_up,
     "Accélérer pendant la lecture de cassette",
     "Speed up while the tape runs"},
    {UiText::option_quick_png,
     "Copies d'écran rapides (F12) en PNG",
     "Quick screenshots (F12) as PNG"},
    {UiText::option_ask_before_reset,
     "Demander avant qu'un redémarrage efface le programme",
     "Ask before a restart erases the program"},
    {UiText::option_pause_in_background,
     "Pause quand la fenêtre est en arrière-plan",
     "Pause when in background"},
    {UiText::picture_group,
     "Image",
     "Picture"},
    {UiText::scaling_integer,
     "Agrandissement entier (net)",
     "Integer scaling (sharp)"},
    {UiText::scaling_smooth,
     "Lissée, à la taille de la fenêtre",
     "Smooth, fills the window"},
    {UiText::scaling_stretch,
     "Étirée / zoom libre",
     "Stretch / free zoom"},
    {UiText::scanlines,
     "Lignes de balayage (aspect téléviseur)",
     "Scanlines (TV look)"},
    {UiText::sound_latency_group,
     "Latence du son",
     "Sound latency"},
    {UiText::sound_latency_low,
     "Faible (ordinateur rapide)",
     "Low (fast computer)"},
    {UiText::sound_latency_normal,
     "Normale",
     "Normal"},
    {UiText::sound_latency_safe,
     "Sûre (ordinateur lent ou chargé)",
     "Safe (slow or busy computer)"},
    // The keyboard mapping window.
    {UiText::keymap_title,
     " Configuration du clavier VG5000 AZERTY",
     " VG5000 AZERTY keyboard mapping"},
    {UiText::keymap_scancode,
     "Scancode VG5000",
     "VG5000 scancode"},
    {UiText::keymap_how_to,
     "Pour changer la configuration : cliquez sur la touche du VG5000, puis tapez la touche correspondante du PC",
     "To change the key map: click the VG5000 key, then press the matching PC key"},
    {UiText::keymap_keys_to_avoid,
     "N'utilisez pas les touches spéciales du système, ni les raccourcis de QUIBEL : Échap, Pause et touches de fonction",
     "Do not use the system's special keys nor QUIBEL's shortcuts: Escape, Pause and the function keys"},
    {UiText::keymap_keyboard,
     "clavier",
     "keyboard"},
    {UiText::keymap_joystick_0,
     "manette 0",
     "joystick #0"},
    {UiText::keymap_joystick_1,
     "manette 1",
     "joystick #1"},
    {UiText::keymap_defaults,
     "Valeurs par défaut",
     "Default values"},
    {UiText::key_in_use_question,
     "Cette touche du PC est déjà utilisée. Si vous répondez OK,\nla touche VG5000 de code %02xh (%s) ne sera plus émulée.",
     "This PC key is already in use. If you click OK, the VG5000 key\nwith scancode %02xh (%s) will no longer be emulated."},
    {UiText::key_not_emulated,
     "non émulée",
     "not emulated"},
    {UiText::key_text_unknown,
     "texte touche inconnu",
     "key text unknown"},
    // The keyboard simulation window.
    {UiText::keysim_title,
     " QUIBEL - Simulation du clavier",
     " QUIBEL - Keyboard simulation"},
    {UiText::keysim_text_file,
     "Fichier texte à envoyer",
     "Text file to send"},
    {UiText::browse,
     "Parcourir...",
     "Browse..."},
    {UiText::keysim_how_to,
     "Deux méthodes de simulation du clavier sont possibles :\n- Copier un texte dans le presse-papier et cliquer sur \"Simuler avec le presse-papier\".\n- Sélectionner un fichier texte dans le cadre ci-dessus et cliquer sur \"Simuler avec le fichier texte\".",
     "There are two ways to simulate the keyboard:\n- Copy some text to the clipboard and click \"Simulate with the clipboard\".\n- Select a text file in the box above and click \"Simulate with the text file\"."},
    {UiText::keysim_refresh_each_key,
     "Rafraîchissement de l'écran après chaque caractère",
     "Refresh display after every keystroke"},
    {UiText::keysim_refresh_each_line,
     "Après chaque ligne (plus rapide)",
     "After every new line (faster)"},
    {UiText::keysim_from_clipboard,
     "Simuler avec le presse-papier",
     "Simulate with the clipboard"},
    {UiText::keysim_from_text_file,
     "Simuler avec le fichier texte",
     "Simulate with the text file"},
    {UiText::quit,
     "Abandonner",
     "Quit"},
    // The graphic keyboard.
    {UiText::graphic_keyboard_title,
     " QUIBEL - Clavier du VG5000",
     " QUIBEL - VG5000 keyboard"},
    {UiText::graphic_keyboard_hint,
     "Pour garder une touche enfoncée, relâchez le bouton de la souris en dehors "
     "de la touche ; cliquez-la de nouveau pour la relâcher.",
     "To keep a key down, release the mouse button outside the key; click it again to "
     "release it."},
    // The tape window.
    {UiText::tape_window_title,
     " QUIBEL - Magnétophone",
     " QUIBEL - Tape unit"},
    {UiText::tape_deck_empty,
     "Pas de cassette",
     "Tape unit is empty"},
    {UiText::load_k7,
     "Charger .k7",
     "Load .k7"},
    {UiText::unload_k7,
     "Retirer .k7",
     "Unload .k7"},
    {UiText::tape_counter,
     "COMPTEUR",
     "COUNTER"},
    {UiText::tape_brand,
     "MAGNÉTOPHONE K7 QUIBEL",
     "QUIBEL K7 DATA RECORDER"},
    {UiText::tape_stop_eject,
     "STOP\nÉJECTION",
     "STOP\nEJECT"},
    // The debugger window.
    {UiText::debugger_title,
     " QUIBEL - Mise au point",
     " QUIBEL - Debugger"},
    {UiText::cpu_registers,
     "Registres du micro-processeur Z80",
     "Z80 microprocessor registers"},
    {UiText::io_ports,
     "Ports d'entrées/sorties",
     "I/O ports"},
    {UiText::disassembly_at_pc,
     "Désassemblage à l'adresse de PC",
     "Disassembly at PC address"},
    {UiText::execution,
     "Exécution",
     "Execution"},
    {UiText::breakpoint,
     "Point d'arrêt",
     "Breakpoint"},
    {UiText::breakpoint_disabled,
     "Désactivé",
     "Disabled"},
    {UiText::run_to_breakpoint,
     "Jusqu'au point d'arrêt",
     "Run to the breakpoint"},
    {UiText::step,
     "Pas à pas",
     "Next step"},
    {UiText::step_over,
     "Passer le sous-programme",
     "Step over"},
    {UiText::stop,
     "Arrêter",
     "Stop"},
    {UiText::disassembly_dump_patch,
     "Désassemblage - Dump - Patch",
     "Disassembly - Dump - Patch"},
    {UiText::address,
     "Adresse",
     "Address"},
    {UiText::value,
     "Valeur",
     "Value"},
    {UiText::refresh,
     "Rafraîchir",
     "Refresh"},
    {UiText::modify,
     "Modifier",
     "Modify"},
    {UiText::load_binary_file,
     "Charger un fichier",
     "Load binary file"},
    {UiText::byte,
     "Octet",
     "Byte"},
    {UiText::load_4_kb,
     "Charger 4 Ko",
     "Load 4 KB"},
    {UiText::debugger_copy_hint,
     "Dans les listes déroulantes : double-clic pour copier la sélection dans le presse-papier",
     "In every list: double-click to copy the selected lines to the clipboard"},
    {UiText::copy_selection_question,
     "Copier la sélection dans le presse-papier ?",
     "Copy the selected lines to the clipboard?"},
    {UiText::cycles,
     "Cycles",
     "Cycles"},
    {UiText::irq_cycle,
     "Cycle IRQ",
     "IRQ cycle"},
    {UiText::line_cycle,
     "Cycle de ligne",
     "Line cycle"},
    {UiText::line_number,
     "Numéro de ligne",
     "Line number"},
    {UiText::write_trace,
     "Écrire la trace",
     "Write trace"},
    {UiText::trace_written,
     "Trace des 10000 dernières adresses exécutées écrite dans :",
     "Trace of the last 10000 addresses executed written to:"},
};
// clang-format on

// Each row sits at its entry's place, so that a lookup is one index.
constexpr bool ui_texts_in_order() {
    // Counts the rows visited. It starts at 0 because the first row must belong to the entry whose
    // value is 0, which is window_title; menu_file then has to be 1, and so on down the table.
    int i = 0;
    // The value of i is compared before the increment, so each row is tested against its own
    // position. With menu_file and menu_open swapped, the row at position 1 would hold the value 2
    // and the check would return false there. The two null tests come after it because ui_text
    // hands out these pointers without testing them. An empty string would pass, only a null
    // pointer is refused.
    for (const UiTextEntry& entry : UI_TEXTS)
        if (static_cast<int>(entry.id) != i++ || entry.french == nullptr ||
            entry.english == nullptr)
            return false;
    // After the loop i is the number of rows. The order test alone cannot notice rows left out at
    // the end: with three entries and only two rows, positions 0 and 1 both match, and only this
    // comparison of 2 with 3 fails. It also ties UI_TEXT_COUNT to the real length of the array, so
    // ui_text can use it as its bound.
    return i == UI_TEXT_COUNT;
}
// The check runs while compiling, so a misplaced row stops the build and never shows the wrong
// text at run time. To add a text, put the enumerator and the row at the same position in both
// lists. A row inserted in the middle without its enumerator moves the rows after it by one and
// fails here.
static_assert(ui_texts_in_order(), "the rows of UI_TEXTS follow UiText, one for each entry");

// The language setting ui_text(entry) follows; only one of the two is set.
const std::uint8_t* bound_language_u8 = nullptr;
// Two pointers are needed because the setting may be stored as an 8-bit or as a 32-bit integer,
// and it is read where it lives, without a copy. Neither variable is owned here: it must stay
// alive as long as it is bound. Both pointers start null, which means French. They have no lock,
// so a binding must not run at the same time as a lookup on another thread.
const std::int32_t* bound_language_i32 = nullptr;

} // namespace

// Translates a warning of the emulation into the entry of its text. It returns the entry and not
// the string, so the language is chosen later, when ui_text looks it up. warning_line below uses
// it this way, and ui_text_advice_helps takes the same kind of entry.
UiText ui_text_for(Warning warning) {
    // There is no default label, so a compiler that warns about unhandled enumerators can point at
    // a new Warning that has no case here. Adding a default would silence that help.
    switch (warning) {
    case Warning::firmware_missing:
        // This text ends with a colon because it is meant to be followed by a detail, such as a
        // file name. warning_line looks at that last character to decide whether it has to add a
        // colon itself.
        return UiText::firmware_missing;
    case Warning::path_too_long:
        // The 259 characters named in this text are plain wording in both languages, not computed
        // from a constant. If the limit changes, both strings have to be edited by hand.
        return UiText::path_too_long;
    case Warning::tape_open_failed:
        // This text has no colon at its end. With the detail "game.k7" in English, warning_line
        // therefore adds one and gives "K7 file open error: game.k7".
        return UiText::tape_open_failed;
    case Warning::tape_write_back_failed:
        // The text tells the user that the tape stays in the deck, so this warning fits only a
        // failure that leaves the tape loaded. The SD card's warning below makes the same
        // statement about the card.
        return UiText::tape_write_back_failed;
    case Warning::tape_end:
        return UiText::tape_end;
    case Warning::tape_write_protected:
        return UiText::tape_write_protected;
    case Warning::tape_damaged:
        return UiText::tape_damaged;
    case Warning::snapshot_unreadable:
        // The only case whose entry has a different name from its warning. The text is the short
        // "Snapshot error", listed in the table among the main window's notices, so rewording it
        // there changes this warning too.
        return UiText::snapshot_error;
    case Warning::sd_open_failed:
        return UiText::sd_open_failed;
    case Warning::sd_write_back_failed:
        return UiText::sd_write_back_failed;
    case Warning::key_map_refused:
        return UiText::key_map_refused;
    case Warning::settings_unreadable:
        // The text says that the defaults are used, whereas settings_kept_aside further down
        // announces the name under which the file will be kept. The two are not interchangeable:
        // what follows the colon is the file that could not be read here, and the new name there.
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
        // This text says that the file is never written, while the next one says that the changes
        // stay in memory and asks the user to save them under another name. Swapping the two would
        // give the user wrong advice about work that is not yet in a file.
        return UiText::snapshot_tape_read_only;
    case Warning::snapshot_tape_kept:
        return UiText::snapshot_tape_kept;
    case Warning::tape_none:
        // Unlike the neighbouring cases, this text is made of full sentences that tell the user
        // what to do next: create a tape, then repeat the CSAVE. It does not end with a colon and
        // makes sense without a detail.
        return UiText::tape_none;
    case Warning::tape_full:
        return UiText::tape_full;
    }
    // Reached only by a value that matches no case, for example an integer cast to Warning. The
    // caption entry is a valid row, so the caller still gets a readable, general text in the
    // current language instead of an undefined result.
    return UiText::warning_caption;
}

// Takes the text's entry and not the Warning, so a caller that holds a Warning passes it through
// ui_text_for first.
bool ui_text_advice_helps(UiText entry) {
    // This is a closed list: a new entry answers false until it is added here. Other tape
    // warnings, such as tape_full, tape_none and tape_write_back_failed, answer false as well.
    return entry == UiText::tape_end || entry == UiText::tape_write_protected;
}

// Gives code outside this source file a read-only view of the whole table, which is otherwise
// hidden in the unnamed namespace. Nothing is copied, and the array lives as long as the program,
// so the span may be kept. Thanks to the compile-time check it has UI_TEXT_COUNT elements, and the
// element at position i is the row of the entry with value i.
std::span<const UiTextEntry> ui_text_entries() {
    // The span takes its length from the array's type, so no count has to be kept up to date here
    // when rows are added.
    return UI_TEXTS;
}

// Looks up a text in the language given by the caller and ignores the bound setting. For menu_file
// with UI_LANGUAGE_ENGLISH it returns "&File". The result points to a string literal: it is never
// null, stays valid for the whole run and must not be freed. Placeholders such as %s, %d or %1
// come back as they are and are filled in by the caller, so both languages of a row need the same
// ones in the same order.
const char* ui_text(UiText entry, int language) {
    // A signed index lets the next test catch values below zero as well as values past the end.
    const int index = static_cast<int>(entry);
    // The last valid index is UI_TEXT_COUNT - 1. A number that was cast to UiText without being an
    // entry gets a visible "?" instead of a read outside the array, and callers still receive a
    // pointer they can print.
    if (index < 0 || index >= UI_TEXT_COUNT)
        return "?";
    // The row's id is not compared again: the static_assert has already proved that the row at
    // this index belongs to this entry. The reference avoids copying the row.
    const UiTextEntry& texts = UI_TEXTS[index];
    // Only the English constant selects English. Any other number gives French, the same fallback
    // as in ui_text_language, so the two functions agree on odd values.
    return language == UI_LANGUAGE_ENGLISH ? texts.english : texts.french;
}

// Reads the bound setting again at every call and keeps no copy. When the program changes the
// bound variable, the next lookup follows it without any notice to this module, but strings
// fetched earlier stay in the language they were fetched in.
int ui_text_language() {
    // The answer when nothing is bound, so lookups made before the first ui_text_bind_language
    // give French texts.
    int language = UI_LANGUAGE_FRENCH;
    // The order of the two tests does not matter as long as each bind function clears the other
    // pointer. If both were ever set, the 8-bit setting would win. Widening to int keeps the
    // stored value unchanged in both branches.
    if (bound_language_u8 != nullptr)
        language = *bound_language_u8;
    else if (bound_language_i32 != nullptr)
        language = *bound_language_i32;
    // Reduces whatever is stored to one of the two constants. A setting that holds some other
    // number, from a damaged file for instance, counts as French, and callers can compare the
    // result without a third case.
    return language == UI_LANGUAGE_ENGLISH ? UI_LANGUAGE_ENGLISH : UI_LANGUAGE_FRENCH;
}

// The usual lookup, in the language that is set at this moment. The returned pointer does not
// change when the setting does: a window that keeps a text on screen has to call again after a
// language change.
const char* ui_text(UiText entry) {
    // Going through the two-argument form keeps the range check and the fallback in one place.
    return ui_text(entry, ui_text_language());
}

// Remembers the address and not the value, so the variable must outlive the binding. If the
// settings move to another place in memory, they have to be bound again before the old ones go
// away. A null pointer of this type unbinds and brings back French. A bare nullptr would not
// compile with these two overloads, because it fits both equally well.
void ui_text_bind_language(const std::uint8_t* language) {
    // Replaces an earlier binding without further work, since nothing is owned and nothing has to
    // be released.
    bound_language_u8 = language;
    // Matters when the new pointer is null: an older 32-bit binding left in place would then still
    // decide the language, although the caller meant to unbind.
    bound_language_i32 = nullptr;
}

// The counterpart for a setting stored in 32 bits, with the same rule on lifetime. The type of the
// pointer alone selects the overload, so a setting whose type changes from one width to the other
// needs no other change at the call.
void ui_text_bind_language(const std::int32_t* language) {
    bound_language_i32 = language;
    // Without this line an 8-bit setting bound earlier would keep winning, because
    // ui_text_language tests that pointer first, and the setting bound here would be ignored.
    bound_language_u8 = nullptr;
}

// Builds a warning as a single line for a console, in the language set at the time of the call.
// The detail, often a file name, is copied into the result, so the view has to be valid only
// during the call. For settings_unreadable with the detail "a.ini" in English the result is
// "Settings file unreadable, the defaults are used: a.ini".
std::string warning_line(Warning warning, std::string_view detail) {
    // A copy is needed because the loop below changes characters, and the table is constant.
    // Building a string from a null pointer is not allowed; ui_text never returns one, as even an
    // unknown entry gives "?". The line breaks are replaced before the detail is added, so a line
    // break inside the detail itself would stay.
    std::string text = ui_text(ui_text_for(warning));
    // Texts are written for message boxes: one line on a console.
    for (char& ch : text)
        if (ch == '\n')
            ch = ' ';
    // With no detail the text is returned as it stands, including the colon at its end if it has
    // one.
    if (!detail.empty()) {
        // The test for an empty text has to come first, because calling back() on an empty string
        // is undefined. A text that already ends with a colon does not get a second one.
        if (text.empty() || text.back() != ':')
            text += ':';
        // The space is added in both cases, since the table's texts end right at their colon and
        // not with a space after it.
        text += ' ';
        // Appends by the view's length, so the detail does not have to end with a null character.
        text += detail;
    }
    // The line has no line break at its end; the caller adds one when it prints.
    return text;
}

} // namespace quibel

// Where each VG5000 key stands on the machine's keyboard, for the pictures
// of it that frontends draw (the desktop's graphic keyboard, the web page's
// on-screen keyboard): row 0-4, left edge and width in key-width units.
// Rows are 15 units wide, as on the machine: digits, AZERTY letters, home
// row, shift row and the space bar row with the editing and cursor keys.
#pragma once

#include "frontend/library.h"

#include <array>
#include <cstddef>

namespace quibel {

// VG5000 keys 0-62 are the matrix keys (the joystick entries have no cap).
inline constexpr int KEYBOARD_CAP_COUNT = 63;

struct KeyPlace {
    int row;
    float x;
    float w;
};

inline constexpr std::array<KeyPlace, KEYBOARD_CAP_COUNT> keyboard_layout = [] {
    std::array<KeyPlace, KEYBOARD_CAP_COUNT> k{};
    k[0] = {0, 0, 1.5f}; // CTRL
    for (int i = 1; i <= 10; ++i)
        k[std::size_t(i)] = {0, 0.5f + float(i), 1}; // 1..0
    k[20] = {0, 11.5f, 1};                           // -
    k[19] = {0, 12.5f, 1};                           // +
    k[11] = {0, 13.5f, 1.5f};                        // DELTA
    k[34] = {1, 0, 1.5f};                            // RUN
    for (int i = 22; i <= 31; ++i)                   // A Z E R T Y U I O P
        k[std::size_t(i)] = {1, 1.5f + float(i - 22), 1};
    k[32] = {1, 11.5f, 1};         // ×
    k[33] = {1, 12.5f, 1};         // ÷
    k[21] = {1, 13.5f, 1.5f};      // LIST
    k[54] = {2, 0, 1.75f};         // MINUSCULE
    for (int i = 35; i <= 44; ++i) // Q S D F G H J K L M
        k[std::size_t(i)] = {2, 1.75f + float(i - 35), 1};
    k[45] = {2, 11.75f, 1};        // =
    k[55] = {2, 12.75f, 2.25f};    // RET
    k[58] = {3, 0, 2.25f};         // MAJ GAUCHE
    k[17] = {3, 2.25f, 1};         // <
    for (int i = 48; i <= 53; ++i) // W X C V B N
        k[std::size_t(i)] = {3, 3.25f + float(i - 48), 1};
    k[16] = {3, 9.25f, 1};      // ,
    k[13] = {3, 10.25f, 1};     // ;
    k[12] = {3, 11.25f, 1};     // :
    k[60] = {3, 12.25f, 2.75f}; // MAJ DROITE
    k[14] = {4, 0, 1};          // ]
    k[15] = {4, 1, 1};          // ..
    k[18] = {4, 2, 1.5f};       // PRT
    k[59] = {4, 3.5f, 5.5f};    // ESPACE
    k[47] = {4, 9, 1};          // INS
    k[46] = {4, 10, 1};         // EFF
    k[61] = {4, 11, 1};         // GAUCHE
    k[56] = {4, 12, 1};         // HAUT
    k[57] = {4, 13, 1};         // BAS
    k[62] = {4, 14, 1};         // DROITE
    return k;
}();

} // namespace quibel

// KeyboardEvent.code (the key's place, whatever the layout) as the Linux
// input code of the key at that place, which the emulator's positional key
// table takes, as the desktop program's does.
'use strict';
const KEY_CODES = (() => {
  const t = {
    Escape: 1, Minus: 12, Equal: 13, Backspace: 14, Tab: 15, BracketLeft: 26, BracketRight: 27,
    Enter: 28, ControlLeft: 29, Semicolon: 39, Quote: 40, Backquote: 41, ShiftLeft: 42,
    Backslash: 43, Comma: 51, Period: 52, Slash: 53, ShiftRight: 54, NumpadMultiply: 55,
    AltLeft: 56, Space: 57, CapsLock: 58, NumLock: 69, ScrollLock: 70, Numpad7: 71, Numpad8: 72,
    Numpad9: 73, NumpadSubtract: 74, Numpad4: 75, Numpad5: 76, Numpad6: 77, NumpadAdd: 78,
    Numpad1: 79, Numpad2: 80, Numpad3: 81, Numpad0: 82, NumpadDecimal: 83, IntlBackslash: 86,
    NumpadEnter: 96, ControlRight: 97, NumpadDivide: 98, AltRight: 100, Home: 102, ArrowUp: 103,
    PageUp: 104, ArrowLeft: 105, ArrowRight: 106, End: 107, ArrowDown: 108, PageDown: 109,
    Insert: 110, Delete: 111, MetaLeft: 125, MetaRight: 126, ContextMenu: 127,
  };
  'QWERTYUIOP'.split('').forEach((c, i) => { t['Key' + c] = 16 + i; });
  'ASDFGHJKL'.split('').forEach((c, i) => { t['Key' + c] = 30 + i; });
  'ZXCVBNM'.split('').forEach((c, i) => { t['Key' + c] = 44 + i; });
  '1234567890'.split('').forEach((c, i) => { t['Digit' + c] = 2 + i; });
  for (let i = 1; i <= 10; i++) t['F' + i] = 58 + i;
  t.F11 = 87;
  t.F12 = 88;
  return t;
})();

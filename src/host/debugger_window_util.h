// Helpers shared by the debugger window's sources: texts, hexadecimal
// numbers and the reading of its address fields.
#pragma once

#include <QString>

#include <cstdint>

#include "core/debugger.h"
#include "host/ui_text.h"

namespace quibel::debugger_ui {

inline QString tr_text(UiText entry) {
    return QString::fromUtf8(ui_text(entry));
}

inline QString hex(uint32_t value, int digits) {
    return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}

inline bool all_hex_digits(const QString& text) {
    if (text.isEmpty())
        return false;
    for (QChar c : text)
        if (!c.isDigit() && !(c.toLower() >= 'a' && c.toLower() <= 'f'))
            return false;
    return true;
}

// Hexadecimal digits alone: the first `max_digits` of them, as the window's
// fields have always read them; empty reads as 0; anything else is an
// expression of the debugger.
inline bool parse_value(const Debugger& dbg, const QString& input, int max_digits, uint32_t& value,
                        QString* error) {
    const QString text = input.trimmed();
    if (text.isEmpty()) {
        value = 0;
        return true;
    }
    if (all_hex_digits(text)) {
        value = text.left(max_digits).toUInt(nullptr, 16);
        return true;
    }
    const ExprValue v = dbg.eval(text.toStdString());
    if (!v.ok) {
        if (error)
            *error = tr_text(UiText::debugger_bad_expression)
                         .arg(v.column)
                         .arg(QString::fromStdString(v.error));
        return false;
    }
    value = uint32_t(v.value) & (max_digits >= 4 ? 0xFFFFu : 0xFFu);
    return true;
}

// The Z80 address, with its symbol when it has one.
inline QString address_text(const Debugger& dbg, uint16_t address) {
    const std::string label = dbg.symbol_label(address);
    return label.empty() ? hex(address, 4)
                         : hex(address, 4) + QStringLiteral(" ") + QString::fromStdString(label);
}

} // namespace quibel::debugger_ui

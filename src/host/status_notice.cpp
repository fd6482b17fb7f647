/*
 * Shows a warning text with an action button and a close button, and hides itself when its time
 * runs out. Timeout, close and action all go through notice_hide, which stops the timer and drops
 * the stored action. The signal shown_changed is sent only when the notice appears or disappears,
 * so replacing the text of one already shown sends none.
 */
#include "host/status_notice.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

namespace quibel {

StatusNotice::StatusNotice(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("status_notice"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 0, 0, 0);
    auto* icon = new QLabel(this);
    const int size = style()->pixelMetric(QStyle::PM_SmallIconSize);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(size, size));
    text_ = new QLabel(this);
    text_->setTextFormat(Qt::PlainText);
    text_->setWordWrap(true);
    action_ = new QPushButton(this);
    action_->setObjectName(QStringLiteral("notice_action"));
    close_ = new QToolButton(this);
    close_->setObjectName(QStringLiteral("notice_close"));
    close_->setText(QStringLiteral("\u00d7"));
    close_->setAutoRaise(true);
    // The keyboard stays with the emulated machine.
    for (QWidget* w : std::initializer_list<QWidget*>{action_, close_})
        w->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(icon);
    layout->addWidget(text_, 1);
    layout->addWidget(action_);
    layout->addWidget(close_);
    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, &StatusNotice::notice_hide);
    connect(close_, &QToolButton::clicked, this, &StatusNotice::notice_hide);
    connect(action_, &QPushButton::clicked, this, [this] {
        // Copied first because notice_hide clears run_. Hiding before the call lets the action
        // show a new notice that stays.
        const std::function<void()> run = run_;
        notice_hide();
        if (run)
            run();
    });
    hide();
}

void StatusNotice::notice_show(const QString& text, const QString& action_text,
                               std::function<void()> action) {
    text_->setText(text);
    action_->setText(action_text);
    run_ = std::move(action);
    // A replacing notice gets the full time again.
    timer_->start(NOTICE_SHOWN_MS);
    // Asks for the widget's own state, which does not depend on whether the parent window is
    // visible.
    if (isHidden()) {
        show();
        emit shown_changed(true);
    }
}

void StatusNotice::notice_hide() {
    timer_->stop();
    run_ = nullptr;
    if (!isHidden()) {
        hide();
        emit shown_changed(false);
    }
}

} // namespace quibel

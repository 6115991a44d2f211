#pragma once

// Answers the message boxes and dialogs a code path opens, so a test can drive code that
// blocks in exec(). Every box seen is recorded; the chosen button is then pressed.

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

class ModalAnswer : public QObject {
public:
    struct Seen {
        QString title;
        QString text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QWidget *parent = nullptr;
    };

    // `button` is pressed in every message box; `dialog` (optional) handles other dialogs;
    // `before` (optional) sees each message box before it is answered (a screenshot, say).
    explicit ModalAnswer(QMessageBox::StandardButton button,
                         std::function<void(QDialog *)> dialog = {},
                         std::function<void(QMessageBox *)> before = {})
        : m_button(button), m_dialog(std::move(dialog)), m_before(std::move(before)) {
        // A zero-interval timer runs whenever the event loop of an open dialog is idle.
        m_timer.setInterval(0);
        connect(&m_timer, &QTimer::timeout, this, &ModalAnswer::poll);
        m_timer.start();
    }

    QList<Seen> seen;

private:
    void poll() {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || modal == m_last)
            return;
        m_last = modal;
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            seen.append({box->windowTitle(), box->text(), box->icon(), box->parentWidget()});
            if (m_before)
                m_before(box);
            QAbstractButton *button = box->button(m_button);
            if (button)
                button->click();
            else
                box->reject();
        } else if (auto *dialog = qobject_cast<QDialog *>(modal)) {
            seen.append(
                {dialog->windowTitle(), QString(), QMessageBox::NoIcon, dialog->parentWidget()});
            if (m_dialog)
                m_dialog(dialog);
            else
                dialog->reject();
        }
    }

    QMessageBox::StandardButton m_button;
    std::function<void(QDialog *)> m_dialog;
    std::function<void(QMessageBox *)> m_before;
    QTimer m_timer;
    QPointer<QWidget> m_last;
};

#pragma once
// Answers the modal dialogs a test brings up, one handler per dialog in the
// order they appear. A timer looks for the top modal widget from inside the
// dialogs' own event loops, so the real QMessageBox, QFileDialog and
// viewer run as an operator meets them. A dialog nobody expected is
// recorded and rejected, so that a test fails instead of hanging.

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <deque>
#include <functional>
#include <string>
#include <vector>

class ModalDriver {
public:
    // Gets the dialog and must close it (accept, reject or done).
    using Handler = std::function<void(QWidget* dialog)>;

    ModalDriver() {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
        m_timer.start();
    }

    void Expect(Handler handler) { m_handlers.push_back(std::move(handler)); }

    // A message box: its text is recorded, then OK. A failure's box has a
    // heading over its text: the text is the message, the heading and the
    // title are kept apart.
    void ExpectMessage() {
        Expect([this](QWidget* dialog) {
            auto* box = qobject_cast<QMessageBox*>(dialog);
            if (!box) {
                m_messages.push_back("<not a message box>");
            } else if (box->informativeText().isEmpty()) {
                m_messages.push_back(box->text().toStdString());
                m_headings.emplace_back();
            } else {
                m_messages.push_back(box->informativeText().toStdString());
                m_headings.push_back(box->text().toStdString());
            }
            if (box) {
                m_icons.push_back(box->icon());
                m_titles.push_back(box->windowTitle().toStdString());
            }
            static_cast<QDialog*>(dialog)->accept();
        });
    }
    // A file chooser answered with `path`; its name filters are recorded.
    void ExpectFile(const std::string& path) {
        Expect([this, path](QWidget* dialog) {
            auto* chooser = qobject_cast<QFileDialog*>(dialog);
            if (!chooser) {
                m_messages.push_back("<not a file chooser>");
                static_cast<QDialog*>(dialog)->reject();
                return;
            }
            m_filters.push_back(chooser->nameFilters().join(";;").toStdString());
            chooser->selectFile(QString::fromStdString(path));
            static_cast<QDialog*>(chooser)->accept();  // the chooser's own checks run
        });
    }
    // Any dialog, cancelled.
    void ExpectCancel() {
        Expect([this](QWidget* dialog) {
            if (auto* chooser = qobject_cast<QFileDialog*>(dialog))
                m_filters.push_back(chooser->nameFilters().join(";;").toStdString());
            static_cast<QDialog*>(dialog)->reject();
        });
    }

    const std::vector<std::string>& Messages() const { return m_messages; }
    const std::vector<QMessageBox::Icon>& Icons() const { return m_icons; }
    const std::vector<std::string>& Headings() const { return m_headings; }
    const std::vector<std::string>& Titles() const { return m_titles; }
    const std::vector<std::string>& Filters() const { return m_filters; }
    const std::vector<std::string>& Unexpected() const { return m_unexpected; }
    size_t Pending() const { return m_handlers.size(); }

private:
    void Poll() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || m_handling) return;
        for (const QPointer<QWidget>& done : m_handled)
            if (done == modal) return;
        m_handled.emplace_back(modal);
        m_handling = true;
        if (m_handlers.empty()) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            m_unexpected.push_back(modal->metaObject()->className() +
                                   std::string(box ? ": " + box->text().toStdString() : ""));
            if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
        } else {
            Handler handler = std::move(m_handlers.front());
            m_handlers.pop_front();
            handler(modal);
        }
        m_handling = false;
    }

    QTimer m_timer;
    std::deque<Handler> m_handlers;
    std::vector<QPointer<QWidget>> m_handled;
    bool m_handling = false;
    std::vector<std::string> m_messages;
    std::vector<QMessageBox::Icon> m_icons;
    std::vector<std::string> m_headings;
    std::vector<std::string> m_titles;
    std::vector<std::string> m_filters;
    std::vector<std::string> m_unexpected;
};

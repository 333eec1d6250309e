#pragma once

#include "manager/test_sends.h"
#include "notify/accounts.h"
#include "platform/log_sink.h"
#include "platform/paths.h"
#include "platform/scheduler.h"
#include "platform/time_scale.h"
#include "shared/event_texts.h"
#include "shared/events_collection.h"

#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTreeWidget;

namespace qv {

// The advanced face's "Events" tab: the list of the 21 events and, for the selected one, a page
// per channel (e-mail, instant message, terminal message, running a program) with its Save,
// Cancel and test buttons, and the editors of the mail and instant-message accounts. Saving a
// page writes "Events.xml"; the list is locked while a page has unsaved changes. Each control
// carries its name as its object name.
class EventsTab final : public QWidget {
  public:
    // The row data role that holds the index of a row's icon.
    static constexpr int kIconRole = Qt::UserRole + 1;
    // The delays' range in seconds and the program limit's range in minutes.
    static constexpr int kMaxDelay = 300;
    static constexpr int kMaxExecTimeout = 9999;

    // What the tab works with, handed in by the program once it is put together.
    struct Links {
        TEventsCollection& events;
        Paths paths;
        LogSink& log;
        Scheduler& loop;
        TimeScale scale;
        // ALoadEvents when "Events.xml" changed on disk since it was last read or written.
        std::function<void()> loadEvents;
        std::function<void()>
            eventsSaved;  // "Events.xml" was written (relay mode: tell the service)
        // A mail or instant-message account was saved in the settings (relay mode: tell the
        // service, which sends with it).
        std::function<void()> accountSaved;
    };

    explicit EventsTab(LanguageTexts& texts, QWidget* parent = nullptr);
    ~EventsTab() override;

    // Must come before the tab is shown or an account is read.
    void Attach(Links links);

    // The tab is shown: the events are loaded again and the list filled, the first row selected.
    void tb4Show();
    // The event names in the chosen language.
    void ShowEventNames();
    // The selected row's event: its pages filled from its item, which is made when missing.
    void GridEventsChange();
    // Page 0..3 (e-mail, instant message, terminal message, program).
    void btSaveClick(int page);
    void btCancelClick(int page);
    void btGoClick(int page);
    void btSaveSMTPClick();
    void btCancelSMTPClick();
    void btSaveICQClick();
    void btCancelICQClick();

    // The accounts as the page's fields stand, passwords as typed.
    Accounts PageAccounts() const;
    // The selected row's event number.
    int SelectedEventId() const;

    QTreeWidget* GridEvents;
    QTabWidget* pgEvents;
    QLabel* LTestResult;

    QCheckBox* chEnable1;
    QSpinBox* spDelay1;
    QLineEdit* edEmails;
    QLineEdit* edSubject;
    QPlainTextEdit* meEmail;
    QPushButton* btSave1;
    QPushButton* btCancel1;
    QPushButton* btGo1;
    QLineEdit* edSMTPHost;
    QLineEdit* edSMTPPort;
    QComboBox* cbSMTPAuthlog;
    QLineEdit* edSMTPLogin;
    QLineEdit* edSMTPPassword;
    QLineEdit* edSMTPEmailFrom;
    QPushButton* btSaveSMTP;
    QPushButton* btCancelSMTP;

    QCheckBox* chEnable2;
    QSpinBox* spDelay2;
    QLineEdit* edUIN;
    QPlainTextEdit* meICQ;
    QPushButton* btSave2;
    QPushButton* btCancel2;
    QPushButton* btGo2;
    QLineEdit* edICQServer;
    QLineEdit* edICQPort;
    QLineEdit* edICQUIN;
    QLineEdit* edICQPassword;
    QComboBox* cbICQProxyType;
    QCheckBox* chProxyAuth;
    QLineEdit* edProxyServer;
    QLineEdit* edProxyPort;
    QLineEdit* edProxyUser;
    QLineEdit* edProxyPassword;
    QPushButton* btSaveICQ;
    QPushButton* btCancelICQ;

    QCheckBox* chEnable3;
    QSpinBox* spDelay3;
    QLineEdit* edIPAddress;
    QPlainTextEdit* meBroadcast;
    QPushButton* btSave3;
    QPushButton* btCancel3;
    QPushButton* btGo3;

    QCheckBox* chEnable4;
    QSpinBox* spDelay4;
    QLineEdit* edCommandLine;
    QLineEdit* edParameters;
    QSpinBox* spExecTimeout;
    QPushButton* btSave4;
    QPushButton* btCancel4;
    QPushButton* btGo4;

  private:
    // The controls every channel page has, by page.
    struct ChannelPage {
        QCheckBox* enable;
        QSpinBox* delay;
        QPushButton* save;
        QPushButton* cancel;
        QPushButton* go;
    };

    // Building the controls (events_tab_controls.cpp).
    void BuildList();
    QWidget* BuildMailPage();
    QWidget* BuildIcqPage();
    QWidget* BuildBroadcastPage();
    QWidget* BuildExecutePage();
    void ConnectEdits();

    // The event's item, made (and the collection sorted) when it has none.
    TEventsCollectionItem& FindOrAddEvent(int eventId);
    // The row's "Events" text: the default of an empty message.
    QString EventName(int eventId) const;
    void FillPage(int page, const TEventsCollectionItem& item);
    void StorePage(int page, TEventsCollectionItem& item) const;
    void ShowRowIcon(int eventId);
    // A field of a page changed: its Save and Cancel are enabled.
    void PageEdited(int page);
    void SmtpEdited();
    void IcqEdited(bool proxyTypeOnly);
    void EnableMailTest();
    void EnableIcqTest();
    // The list is usable only while no page has unsaved changes.
    void LockListWhileUnsaved();
    void ShowAccounts(const Accounts& accounts);
    void ASaveEvents();
    void ShowTestResult(int channel, const std::string& error);

    LanguageTexts& m_texts;
    std::optional<Links> m_links;
    std::array<ChannelPage, 4> m_pages{};
    bool m_loading = false;  // tb4Show is filling the list
    bool m_filling = false;  // fields are being filled, not edited
    std::unique_ptr<TestSends> m_tests;
};

}  // namespace qv

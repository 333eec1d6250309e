#pragma once

#include "manager/history_settings.h"
#include "manager/url_opener.h"

#include <QWidget>
#include <functional>
#include <optional>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QToolButton;

namespace qv {

// The advanced face's "History" tab: whether the events history is written, its size limit and
// its path, with Save and Cancel. Only a change by the user enables Save and Cancel: the program
// fills the fields in only through ShowStored (Cancel, the settings load), which ends with both
// disabled. Each control carries its name as its object name.
class HistoryTab final : public QWidget {
  public:
    // Where the values come from and go to; the manager's are the settings file.
    struct Store {
        // The stored values; what the store lacks keeps the shown value.
        std::function<EventsHistorySettings(const EventsHistorySettings& shown)> load;
        std::function<void(const EventsHistorySettings& values)> save;
    };
    // Asks for the history file's name, starting from `current`; nothing when the user cancels.
    using FileQuestion = std::function<std::optional<QString>(const QString& current)>;

    explicit HistoryTab(QWidget* parent = nullptr);

    void SetStore(Store store) { m_store = std::move(store); }
    void SetUrlOpener(UrlOpener open) { m_open = std::move(open); }
    void SetFileQuestion(FileQuestion ask) { m_askFile = std::move(ask); }

    // The values on the page.
    EventsHistorySettings Shown() const;

    // btSaveEHClick: the values go to the store, then both buttons are disabled.
    void Save();
    // btCancelEHClick: the stored values come back (ShowStored).
    void Cancel();
    // Shows the stored values, then disables both buttons; the manager's settings load shows
    // what it has read this way.
    void ShowStored(const EventsHistorySettings& values);

    QCheckBox* chSaveEvents;
    QSpinBox* spSizeEvents;
    QLineEdit* edFileEvents;
    QToolButton* btFileEvents;  // edFileEvents' browse button
    QPushButton* btShowEvents;
    QPushButton* btSaveEH;
    QPushButton* btCancelEH;

  private:
    void EnableSaveCancel(bool enabled);
    // edFileEventsPropertiesButtonClick: the file dialog.
    void ChooseFile();

    Store m_store;
    UrlOpener m_open;
    FileQuestion m_askFile;
};

}  // namespace qv

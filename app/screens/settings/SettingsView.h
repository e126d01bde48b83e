#pragma once

// The settings section's screen: a form over a working copy of the engine settings with the Save
// button in its header, and the software update card. Every control edits the working copy; Save hands
// the whole copy to the controller, which normalises, checks, stores and applies it and reports every
// outcome. Changes of the applied settings from elsewhere replace the working copy at once.

#include "screens/settings/SettingsRules.h"

#include "kit/MetallicTextButton.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;

namespace fernwake {

class AppState;
class EngineLoop;
class PlatformCalls;
class UpdateController;
class FolderPickerRow;
class KitLabel;
class MetallicPageHeader;
class PopUpPicker;
class KitStepper;
class KitSwitch;
class UpdateStatusCard;

class SettingsView : public QWidget {
    Q_OBJECT
public:
    // Folders are shown and chosen through the controller's desktop calls.
    explicit SettingsView(AppState& state, QWidget* parent = nullptr);
    ~SettingsView() override;

    const EngineConfiguration& draft() const { return m_model.draft(); }
    bool didLoad() const { return m_model.didLoad(); }

    // The controls, for tests and the screenshots.
    MetallicTextButton* saveButton() const { return m_save; }
    MetallicPageHeader* header() const { return m_header; }
    FolderPickerRow* downloadFolderRow() const { return m_downloadFolder; }
    FolderPickerRow* watchFolderRow() const { return m_watchFolder; }
    KitSwitch* streamFocusToggle() const { return m_streamFocus; }
    PopUpPicker* interfacePicker() const { return m_interfacePicker; }
    KitSwitch* dhtToggle() const { return m_dht; }
    KitSwitch* utpToggle() const { return m_utp; }
    KitSwitch* upnpToggle() const { return m_upnp; }
    QLineEdit* proxyField() const { return m_proxy; }
    QLineEdit* blocklistField() const { return m_blocklist; }
    QLineEdit* downloadCapField() const { return m_downloadCap; }
    QLineEdit* uploadCapField() const { return m_uploadCap; }
    QLineEdit* rssIntervalField() const { return m_rssInterval; }
    KitSwitch* autoPauseToggle() const { return m_autoPause; }
    KitStepper* seedRatioStepper() const { return m_ratio; }
    KitSwitch* idleSleepToggle() const { return m_idleSleep; }
    UpdateStatusCard* updateCard() const { return m_updateCard; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildFoldersCard();
    QWidget* buildPrivacyCard();
    QWidget* buildBandwidthCard();
    FolderPickerRow* folderPickerRow(
        const QString& label, QString EngineConfiguration::*path, bool allowClear, bool allowReveal);
    QLineEdit* numericField(
        const QString& label, qint64 EngineConfiguration::*value, const QString& helpText, QWidget** column);
    KitSwitch* toggle(const QString& label, bool EngineConfiguration::*field);

    // One edit of the working copy, then everything that derives from it.
    void editDraft(const std::function<void(EngineConfiguration&)>& edit);
    // Every control from the working copy (after it was loaded or replaced).
    void showDraft();
    // What depends on the working copy and the applied record: Save, the stepper, the folder rows'
    // buttons, the picker's entries.
    void refreshDerived();
    void refreshHeaderStatus();
    void save();

    EngineLoop& m_engine;
    PlatformCalls& m_platform;
    SettingsDraft m_model;
    QLocale m_locale;

    MetallicPageHeader* m_header = nullptr;
    MetallicTextButton* m_save = nullptr;
    FolderPickerRow* m_downloadFolder = nullptr;
    FolderPickerRow* m_watchFolder = nullptr;
    KitSwitch* m_streamFocus = nullptr;
    PopUpPicker* m_interfacePicker = nullptr;
    QList<InterfacePickerEntry> m_interfaceEntries;
    KitSwitch* m_dht = nullptr;
    KitSwitch* m_utp = nullptr;
    KitSwitch* m_upnp = nullptr;
    QLineEdit* m_proxy = nullptr;
    QLineEdit* m_blocklist = nullptr;
    QLineEdit* m_downloadCap = nullptr;
    QLineEdit* m_uploadCap = nullptr;
    QLineEdit* m_rssInterval = nullptr;
    KitSwitch* m_autoPause = nullptr;
    KitStepper* m_ratio = nullptr;
    KitSwitch* m_idleSleep = nullptr;
    UpdateStatusCard* m_updateCard = nullptr;
    QList<std::function<void()>> m_showers; // each shows one control's field of the working copy
};

// One folder row: the label over the path (or "Disabled"), then "Open", "Clear" and "Choose…" as
// the row allows them.
class FolderPickerRow : public QWidget {
    Q_OBJECT
public:
    FolderPickerRow(const QString& label, bool allowClear, bool allowReveal, std::function<void()> onOpen,
        std::function<void()> onClear, std::function<void()> onChoose, QWidget* parent = nullptr);

    void setPath(const QString& path);
    QString shownPathText() const;
    MetallicTextButton* openButton() const { return m_open; }
    MetallicTextButton* clearButton() const { return m_clear; }
    MetallicTextButton* chooseButton() const { return m_choose; }

private:
    bool m_allowClear;
    bool m_allowReveal;
    KitLabel* m_path;
    MetallicTextButton* m_open;
    MetallicTextButton* m_clear;
    MetallicTextButton* m_choose;
};

// The fourth card's content: the running version over the status line, and the one control that fits
// the updater's state. Follows the controller's update state and memory reading.
class UpdateStatusCard : public QWidget {
    Q_OBJECT
public:
    explicit UpdateStatusCard(AppState& state, QWidget* parent = nullptr);
    UpdateStatusCard(UpdateController& updates, EngineLoop& engine, QWidget* parent = nullptr);

    QString versionText() const;
    QString statusText() const;
    UpdateActionControl shownControl() const { return m_control; }
    // The control's button; null while the spinner is shown.
    MetallicTextButton* actionButton() const { return m_button; }
    QWidget* spinner() const { return m_spinner; }

    // Shows the card for the given state and reading (the controller's at each change; the
    // screenshots seed the others).
    void present(const AppUpdateState& state, const RuntimeMemoryTelemetry& telemetry);

private:
    void refresh();

    UpdateController& m_updates;
    EngineLoop& m_engine;
    KitLabel* m_version;
    KitLabel* m_status;
    MetallicTextButton* m_button = nullptr;
    QWidget* m_spinner = nullptr;
    UpdateActionControl m_control = UpdateActionControl::checkForUpdates;
    bool m_built = false;
};

} // namespace fernwake

/*
 * Builds the settings screen and keeps its controls and the working copy in step. Each builder
 * helper wires a control in two directions: user input goes through editDraft() into one field,
 * and a function added to m_showers copies that field back to the control. showDraft() runs those
 * functions and then refreshes what depends on several sources, such as Save, the stepper and the
 * interface picker. Edits, the first showing and a changed applied record all end there. The
 * engine receives the draft only in save(). The update card stands apart and follows the updater
 * and memory signals itself.
 */
#include "screens/settings/SettingsView.h"

#include "kit/KitLayout.h"
#include "kit/KitMetrics.h"
#include "kit/KitPopUpPicker.h"
#include "kit/KitScrollArea.h"
#include "kit/KitStepper.h"
#include "kit/KitTextField.h"

#include "kit/KitFonts.h"
#include "kit/KitLabel.h"
#include "kit/KitSpinner.h"
#include "kit/KitSwitch.h"
#include "kit/MetallicPageHeader.h"
#include "kit/MetallicSectionCard.h"
#include "kit/MetallicTheme.h"
#include "state/AppState.h"
#include "state/EngineLoop.h"
#include "state/PlatformCalls.h"
#include "state/UpdateController.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QUrl>
#include <QVBoxLayout>

namespace fernwake {

namespace {

// Passing the owner to the constructor installs the layout on it, so an owner must not already
// have one.
QVBoxLayout* column(QWidget* owner, int spacing)
{
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// A negative spacing leaves the style's own spacing in place. The layout has no parent yet, so the
// caller has to hand it to another layout with addLayout(), which then owns it.
QHBoxLayout* row(int spacing = -1)
{
    auto* layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    if (spacing >= 0)
        layout->setSpacing(spacing);
    return layout;
}

} // namespace

// ---- FolderPickerRow ------------------------------------------------------------------------------------

FolderPickerRow::FolderPickerRow(const QString& label, bool allowClear, bool allowReveal, std::function<void()> onOpen,
    std::function<void()> onClear, std::function<void()> onChoose, QWidget* parent)
    : QWidget(parent)
    , m_allowClear(allowClear)
    , m_allowReveal(allowReveal)
    , m_path(new KitLabel(
          QString(), kitFont(11.5, FontWeight::Regular, FontDesign::Monospaced), MetallicTheme::secondaryText(), this))
    , m_open(new MetallicSecondaryButton(QStringLiteral("Open"), std::move(onOpen), this))
    , m_clear(new MetallicSecondaryButton(QStringLiteral("Clear"), std::move(onClear), this))
    , m_choose(new MetallicSecondaryButton(QStringLiteral("Choose…"), std::move(onChoose), this))
{
    // The row stores no path of its own. It shows what setPath() is given, and its three buttons
    // only run the callbacks passed in.
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* texts = transparentContainer(this);
    auto* textColumn = column(texts, 2);
    textColumn->addWidget(new KitLabel(
        label, kitFont(12.5, FontWeight::Semibold, FontDesign::Default), MetallicTheme::primaryText(), texts));
    // With the Ignored policy the label's text length does not count towards the row's width, so a
    // long path cannot push the buttons out or widen the screen.
    m_path->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    textColumn->addWidget(m_path);
    // The text column takes the flexible space, so the buttons sit at the trailing end.
    layout->addWidget(texts, 1, Qt::AlignVCenter);
    layout->addWidget(m_open, 0, Qt::AlignVCenter);
    layout->addWidget(m_clear, 0, Qt::AlignVCenter);
    layout->addWidget(m_choose, 0, Qt::AlignVCenter);
    // Brings the row into a consistent state before the first real path arrives: it reads
    // "Disabled", with Open and Clear hidden.
    setPath(QString());
}

// Text and buttons follow from the same path here, so they cannot disagree. Choose is not touched
// and stays available for an empty path too.
void FolderPickerRow::setPath(const QString& path)
{
    m_path->setText(folderPathText(path));
    // The tooltip takes the path itself rather than the shown text, so an empty path has no
    // tooltip instead of one reading "Disabled".
    m_path->setToolTip(path);
    m_open->setVisible(folderRowShowsOpen(path, m_allowReveal));
    m_clear->setVisible(folderRowShowsClear(path, m_allowClear));
}

// Gives the text as displayed, so an empty path comes back as "Disabled"; do not use it as a
// folder path.
QString FolderPickerRow::shownPathText() const
{
    return m_path->text();
}

// ---- UpdateStatusCard -------------------------------------------------------------------------------------

UpdateStatusCard::UpdateStatusCard(AppState& state, QWidget* parent)
    : UpdateStatusCard(state.updateController(), state.engineLoop(), parent)
{ }

// Both objects are held by reference, so they have to outlive the card's use of them. The other
// constructor takes them from AppState and delegates here.
UpdateStatusCard::UpdateStatusCard(UpdateController& updates, EngineLoop& engine, QWidget* parent)
    : QWidget(parent)
    , m_updates(updates)
    , m_engine(engine)
    , m_version(new KitLabel(
          QString(), kitFont(13.5, FontWeight::Semibold, FontDesign::Rounded), MetallicTheme::primaryText(), this))
    , m_status(new KitLabel(
          QString(), kitFont(11.5, FontWeight::Regular, FontDesign::Monospaced), MetallicTheme::secondaryText(), this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* texts = transparentContainer(this);
    auto* textColumn = column(texts, 3);
    textColumn->addWidget(m_version);
    // A failed check's message shows here and nowhere else that lasts: it wraps rather than being cut.
    m_status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_status->setWordWrap(true);
    textColumn->addWidget(m_status);
    layout->addWidget(texts, 1, Qt::AlignVCenter);
    // The two signals share one slot because the status line can combine the updater's state with
    // the memory figure.
    connect(&m_updates, &UpdateController::updateStateChanged, this, &UpdateStatusCard::refresh);
    connect(&m_engine, &EngineLoop::memoryTelemetryChanged, this, &UpdateStatusCard::refresh);
    // Neither signal need have fired yet, so this call fills the labels and creates the first
    // trailing control.
    refresh();
}

QString UpdateStatusCard::versionText() const
{
    return m_version->text();
}

QString UpdateStatusCard::statusText() const
{
    return m_status->text();
}

void UpdateStatusCard::refresh()
{
    present(m_updates.updateState(), m_engine.memoryTelemetry());
}

// The two labels are set on each call, while the trailing control is replaced only when its type
// changes. Going from checking through downloading to verifying therefore keeps one spinner, and a
// new memory figure does not swap a button out from under the mouse.
void UpdateStatusCard::present(const AppUpdateState& state, const RuntimeMemoryTelemetry& telemetry)
{
    m_version->setText(updateVersionLine(m_updates.currentAppVersion()));
    m_status->setText(updateStatusSubtitle(state, telemetry));
    const UpdateActionControl control = updateActionControl(state);
    // m_built marks that a control exists. Without it, a first state whose control equals the
    // initial m_control would return here and leave the card with none.
    if (m_built && control == m_control)
        return;
    m_built = true;
    m_control = control;
    // The state often changes inside the old button's own click: it goes once that click is over.
    for (QWidget* old : {static_cast<QWidget*>(m_button), m_spinner}) {
        if (old) {
            // deleteLater() waits for the event loop, so the old widget is taken out of the layout
            // and hidden first; otherwise it would be seen beside its replacement for a moment.
            layout()->removeWidget(old);
            old->hide();
            old->deleteLater();
        }
    }
    // The old widgets are already scheduled for deletion, so neither pointer may survive to the
    // next call. Clearing both also lets the code below tell which one was created.
    m_button = nullptr;
    m_spinner = nullptr;
    auto* layout = static_cast<QHBoxLayout*>(this->layout());
    // The button callbacks capture this guarded pointer rather than the reference, so a click
    // after the controller is destroyed does nothing.
    QPointer<UpdateController> controller(&m_updates);
    switch (control) {
    case UpdateActionControl::checkForUpdates:
        m_button = new MetallicSecondaryButton(updateActionTitle(control), [controller] {
            if (controller)
                controller->checkForUpdates(true);
        });
        break;
    case UpdateActionControl::downloadUpdate:
        m_button = new MetallicPrimaryButton(updateActionTitle(control), [controller] {
            if (controller)
                controller->downloadAndPrepareUpdate();
        });
        break;
    case UpdateActionControl::restartToUpdate:
        m_button = new MetallicPrimaryButton(updateActionTitle(control), [controller] {
            if (controller)
                controller->restartToUpdate();
        });
        break;
    case UpdateActionControl::spinner:
        m_spinner = new KitSpinner(SpinnerLook::settings());
        m_spinner->setAccessibleName(QStringLiteral("Working"));
        break;
    }
    // Each case above creates exactly one of the two, so this picks whichever is set.
    QWidget* shown = m_button ? static_cast<QWidget*>(m_button) : m_spinner;
    // The new control was created without a parent; adding it to the layout makes it a child of
    // the card, which then owns it.
    layout->addWidget(shown, 0, Qt::AlignVCenter);
    shown->show();
}

// ---- SettingsView ---------------------------------------------------------------------------------------

SettingsView::SettingsView(AppState& state, QWidget* parent)
    : QWidget(parent)
    , m_engine(state.engineLoop())
    , m_platform(state.platform())
{
    // The constructor creates the controls first, connects the engine's signals next and fills in
    // values last. Until the first showEvent() the controls show the built-in defaults, or a
    // record that configChanged has delivered meanwhile.
    setAttribute(Qt::WA_TranslucentBackground);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new KitScrollArea(this);
    outer->addWidget(scroll);

    auto* content = transparentContainer(nullptr);
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(KitSpacing::pageMargins());
    stack->setSpacing(18);

    m_save = new MetallicPrimaryButton(QStringLiteral("Save"), [this] { save(); });
    m_header = new MetallicPageHeader(QStringLiteral("Settings"), m_engine.freeDiskSpaceLabel(), false,
        QStringLiteral("Folders, VPN lock, limits, updates."), m_save, content);
    stack->addWidget(m_header);

    stack->addWidget(new MetallicSectionCard(QStringLiteral("Folders"), QStringLiteral("folder"), buildFoldersCard()));
    stack->addWidget(new MetallicSectionCard(
        QStringLiteral("VPN Lock & Privacy"), QStringLiteral("lock.shield"), buildPrivacyCard()));
    stack->addWidget(new MetallicSectionCard(
        QStringLiteral("Bandwidth & Seeding"), QStringLiteral("speedometer"), buildBandwidthCard()));
    m_updateCard = new UpdateStatusCard(state.updateController(), m_engine);
    stack->addWidget(new MetallicSectionCard(
        QStringLiteral("Software Update & Status"), QStringLiteral("arrow.triangle.2.circlepath"), m_updateCard));
    stack->addStretch(1);
    scroll->setContent(content);

    // After a save the applied record usually equals the draft, so configChanged() returns false
    // and no field needs rewriting. Save still has to be reconsidered, because it compares the
    // draft with the applied record that has just changed.
    connect(&m_engine, &EngineLoop::configChanged, this, [this] {
        if (m_model.configChanged(m_engine.config()))
            showDraft();
        else
            refreshDerived();
    });
    // A new interface list affects only the picker, so the fields are left alone and a half-typed
    // number stays as it is.
    connect(&m_engine, &EngineLoop::availableInterfacesChanged, this, &SettingsView::refreshDerived);
    connect(&m_engine, &EngineLoop::freeDiskSpaceLabelChanged, this, &SettingsView::refreshHeaderStatus);
    // This must follow the building of the header and cards, since it uses m_save, m_ratio,
    // m_interfacePicker and m_header without checking them for null.
    showDraft();
}

SettingsView::~SettingsView() = default;

// The applied record is read at the first showing rather than at construction. Later showings skip
// the block, so unsaved edits survive hiding and showing the same view.
void SettingsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_model.didLoad()) {
        m_model.appear(m_engine.config());
        showDraft();
    }
}

QWidget* SettingsView::buildFoldersCard()
{
    auto* card = transparentContainer(nullptr);
    auto* layout = column(card, 12);
    // The last two arguments are allowClear and allowReveal. The download folder can be opened but
    // not cleared, while the watch folder can be cleared, which disables it, but not opened.
    m_downloadFolder =
        folderPickerRow(QStringLiteral("Download Folder"), &EngineConfiguration::defaultDownloadFolder, false, true);
    m_watchFolder = folderPickerRow(
        QStringLiteral("Auto-Add .torrent Watch Folder"), &EngineConfiguration::watchFolder, true, false);
    m_streamFocus =
        toggle(QStringLiteral("Stream-Ready episode priority"), &EngineConfiguration::streamReadySequentialFocus);
    layout->addWidget(m_downloadFolder);
    layout->addWidget(m_watchFolder);
    // Left alignment keeps the switch at its own width instead of stretching it across the card.
    layout->addWidget(m_streamFocus, 0, Qt::AlignLeft);
    return card;
}

QWidget* SettingsView::buildPrivacyCard()
{
    auto* card = transparentContainer(nullptr);
    auto* layout = column(card, 12);

    auto* killSwitch = row();
    auto* texts = transparentContainer(card);
    auto* textColumn = column(texts, 2);
    textColumn->addWidget(new KitLabel(QStringLiteral("VPN Interface Kill-Switch"),
        kitFont(13, FontWeight::Semibold, FontDesign::Default), MetallicTheme::primaryText(), texts));
    auto* detail = new KitLabel(
        QStringLiteral("Bind all peer traffic to a VPN tunnel (e.g. wg0). Zero packets leak if VPN disconnects."),
        kitFont(11.5, FontWeight::Regular, FontDesign::Default), MetallicTheme::secondaryText(), texts);
    detail->setWordWrap(true);
    // Word wrap alone is not enough for a label nested in inner layouts, which would give it the
    // height of one line and cut off the rest.
    keepWrappedHeight(detail);
    textColumn->addWidget(detail);
    killSwitch->addWidget(texts, 1);
    // The picker reports only an index. It is looked up in m_interfaceEntries, which
    // refreshDerived() rebuilds together with the picker's entries so that the positions match.
    m_interfacePicker = new PopUpPicker([this](int index) {
        // Guards the lookup against an index that has no entry, such as -1 for no selection.
        if (index < 0 || index >= m_interfaceEntries.size())
            return;
        // A copy rather than a reference, because editDraft() ends by replacing
        // m_interfaceEntries.
        const QString value = m_interfaceEntries[index].value;
        editDraft([&](EngineConfiguration& draft) { draft.bindNetworkInterface = value; });
    });
    m_interfacePicker->setFixedWidth(250);
    killSwitch->addWidget(m_interfacePicker, 0, Qt::AlignVCenter);
    layout->addLayout(killSwitch);

    auto* switches = row(18);
    m_dht = toggle(QStringLiteral("DHT"), &EngineConfiguration::enableDHT);
    m_utp = toggle(QStringLiteral("uTP"), &EngineConfiguration::enableUTP);
    m_upnp = toggle(QStringLiteral("UPnP Port Forward"), &EngineConfiguration::enableUPnP);
    switches->addWidget(m_dht);
    switches->addWidget(m_utp);
    switches->addWidget(m_upnp);
    switches->addStretch(1);
    layout->addLayout(switches);

    auto* fields = row(12);
    // Both address fields share this wiring; the member pointer says which field of the record
    // they edit. It returns the inner line edit, while the surrounding box goes into the row under
    // its caption.
    auto textField = [this, fields, card](
                         const QString& caption, const QString& placeholder, QString EngineConfiguration::*field) {
        auto* box = new KitTextField(placeholder, kitFont(KitFontRole::FieldText), TextFieldLook::recessed());
        box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        QLineEdit* edit = box->lineEdit();
        // textEdited is emitted for the user's input but not for setText(), so the function below
        // can write to the field without starting another edit.
        connect(edit, &QLineEdit::textEdited, this, [this, field](const QString& text) {
            editDraft([&](EngineConfiguration& draft) { draft.*field = text; });
        });
        m_showers.append([this, edit, field] {
            // Each keystroke comes back here through editDraft(). Setting the same text again
            // would move the cursor to the end, making it impossible to type in the middle of a
            // line.
            if (edit->text() != m_model.draft().*field)
                edit->setText(m_model.draft().*field);
        });
        fields->addWidget(captionedField(caption, box, card), 1);
        return edit;
    };
    m_proxy = textField(QStringLiteral("SOCKS5 Proxy"), QStringLiteral("socks5://127.0.0.1:1080"),
        &EngineConfiguration::socks5ProxyURL);
    m_blocklist = textField(QStringLiteral("IP Blocklist URL"), QStringLiteral("https://…/bt_blocklists.gz"),
        &EngineConfiguration::blocklistURL);
    layout->addLayout(fields);
    return card;
}

QWidget* SettingsView::buildBandwidthCard()
{
    auto* card = transparentContainer(nullptr);
    auto* layout = column(card, 12);

    auto* caps = row(14);
    // numericField() returns the line edit and hands back the captioned column through its last
    // argument, so each pointer is filled before it is added to the row.
    QWidget* downloadColumn = nullptr;
    QWidget* uploadColumn = nullptr;
    QWidget* intervalColumn = nullptr;
    m_downloadCap = numericField(QStringLiteral("Download Cap (KB/s)"), &EngineConfiguration::downloadLimitKBps,
        QStringLiteral("0 = Unlimited"), &downloadColumn);
    m_uploadCap = numericField(QStringLiteral("Upload Cap (KB/s)"), &EngineConfiguration::uploadLimitKBps,
        QStringLiteral("0 = Unlimited"), &uploadColumn);
    m_rssInterval = numericField(
        QStringLiteral("RSS Interval (min)"), &EngineConfiguration::rssRefreshMinutes, QString(), &intervalColumn);
    caps->addWidget(downloadColumn, 1);
    caps->addWidget(uploadColumn, 1);
    caps->addWidget(intervalColumn, 1);
    layout->addLayout(caps);

    auto* seeding = row(14);
    m_autoPause = toggle(QStringLiteral("Auto-pause seeding at:"), &EngineConfiguration::autoPauseAtRatio);
    // The bounds, step and label format all come from SeedRatioStepper, so changing a rule there
    // changes this control as well.
    KitStepper::Rules rules;
    rules.increment = &SeedRatioStepper::increment;
    rules.decrement = &SeedRatioStepper::decrement;
    rules.canIncrement = &SeedRatioStepper::canIncrement;
    rules.canDecrement = &SeedRatioStepper::canDecrement;
    rules.label = &SeedRatioStepper::label;
    // The maximum gives the longest label: "10.0x" has five characters, "9.5x" has four. Raising
    // SeedRatioStepper::maximum to a longer number means changing this value too.
    rules.widestLabel = SeedRatioStepper::label(10.0);
    m_ratio = new KitStepper(std::move(rules),
        [this](double ratio) { editDraft([&](EngineConfiguration& draft) { draft.targetSeedRatio = ratio; }); });
    // The stepper's value is restored even while it is disabled, so the ratio stays visible when
    // auto-pause is off. Whether it is enabled is decided in refreshDerived().
    m_showers.append([this] { m_ratio->setValue(m_model.draft().targetSeedRatio); });
    m_idleSleep = toggle(QStringLiteral("Sleep at 0% CPU when idle"), &EngineConfiguration::sleepEngineWhenIdle);
    seeding->addWidget(m_autoPause);
    seeding->addWidget(m_ratio);
    seeding->addStretch(1);
    seeding->addWidget(m_idleSleep);
    layout->addLayout(seeding);
    return card;
}

// Creates a row for the field that the member pointer names. The callbacks capture the pointer,
// not a path, so each click works with the draft as it is at that moment.
FolderPickerRow* SettingsView::folderPickerRow(
    const QString& label, QString EngineConfiguration::*path, bool allowClear, bool allowReveal)
{
    auto* folderRow = new FolderPickerRow(
        label, allowClear, allowReveal,
        [this, path] {
            // This is the draft's folder, so a folder just chosen can be opened before it has been
            // saved.
            const QString folder = m_model.draft().*path;
            // Open is hidden for an empty path; the test also keeps an empty URL from reaching the
            // platform.
            if (!folder.isEmpty())
                m_platform.openURL(QUrl::fromLocalFile(folder));
        },
        [this, path] { editDraft([&](EngineConfiguration& draft) { (draft.*path).clear(); }); },
        [this, path] {
            // If the view is destroyed while chooseFolder() is still running, self becomes null,
            // and the test after the call keeps the callback from using a dead object.
            const QPointer<SettingsView> self(this);
            // Both rows pass the draft's download folder here, the watch folder row included. An
            // empty result leaves the draft as it was.
            const std::optional<QString> chosen =
                chooseFolder(m_platform, QString(), m_model.draft().defaultDownloadFolder);
            if (self && chosen)
                editDraft([&](EngineConfiguration& draft) { draft.*path = *chosen; });
        });
    m_showers.append([this, folderRow, path] { folderRow->setPath(m_model.draft().*path); });
    return folderRow;
}

// Wires a whole-number field. The draft follows valid input as it is typed, while the locale's
// formatting waits until editing ends. The returned line edit sits inside the box, and the box
// inside the column stored in fieldColumn.
QLineEdit* SettingsView::numericField(
    const QString& label, qint64 EngineConfiguration::*value, const QString& helpText, QWidget** fieldColumn)
{
    auto* box = new KitTextField(QStringLiteral("0"), kitFont(KitFontRole::FieldFigure), TextFieldLook::recessed());
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QLineEdit* edit = box->lineEdit();
    if (!helpText.isEmpty()) {
        box->setToolTip(helpText);
        edit->setToolTip(helpText);
    }
    // Each keystroke that leaves a whole number updates the working copy; anything else keeps the last
    // good value, which the field shows again once editing ends.
    connect(edit, &QLineEdit::textEdited, this, [this, value](const QString& text) {
        // In a US English locale "1,500" stores 1500. Clearing the field or typing "12a" gives no
        // number, so the draft keeps its value and the text stays as typed for the moment.
        if (const std::optional<qint64> parsed = parseLocaleInteger(text, m_locale))
            editDraft([&](EngineConfiguration& draft) { draft.*value = *parsed; });
    });
    // Brings the text back in line with the draft: "1500" becomes "1,500" where the locale groups
    // digits with commas, and an emptied field shows the last good number again.
    connect(edit, &QLineEdit::editingFinished, this,
        [this, edit, value] { edit->setText(formatLocaleInteger(m_model.draft().*value, m_locale)); });
    m_showers.append([this, edit, value] {
        const qint64 current = m_model.draft().*value;
        // Compares numbers rather than texts, so "1500" is not reformatted under the cursor while
        // the user types. Text that is no number compares unequal to any value, so it is replaced
        // when another control's edit or a changed record leads here.
        if (parseLocaleInteger(edit->text(), m_locale) != current)
            edit->setText(formatLocaleInteger(current, m_locale));
    });
    *fieldColumn = captionedField(label, box);
    return edit;
}

// Creates a switch bound to one boolean field of the record.
KitSwitch* SettingsView::toggle(const QString& label, bool EngineConfiguration::*field)
{
    auto* control = new KitSwitch(label, SwitchLook::settings());
    // clicked comes from user action and not from setChecked(), so showing the draft does not
    // count as an edit. The toggled signal would fire in both cases.
    connect(control, &QAbstractButton::clicked, this,
        [this, field](bool on) { editDraft([&](EngineConfiguration& draft) { draft.*field = on; }); });
    m_showers.append([this, control, field] { control->setChecked(m_model.draft().*field); });
    return control;
}

// The one path by which controls change the working copy. Nothing is sent to the engine, and
// writing to the draft elsewhere without showDraft() would leave Save and dependent controls out
// of date.
void SettingsView::editDraft(const std::function<void(EngineConfiguration&)>& edit)
{
    edit(m_model.edit());
    // Controls other than the one edited may follow the field (a folder row's buttons, the stepper).
    showDraft();
}

// Can be called at any time after construction, and repeated calls are harmless to typing because
// the text fields skip values they already hold.
void SettingsView::showDraft()
{
    // The functions were added while the cards were built and capture pointers to their controls,
    // so a control must not be deleted while its function is still in the list.
    for (const auto& show : m_showers)
        show();
    refreshDerived();
    refreshHeaderStatus();
}

// Refreshes what follows from the draft together with the engine's state. It leaves the text
// fields alone, so engine signals can call it while the user is typing.
void SettingsView::refreshDerived()
{
    const EngineConfiguration& draft = m_model.draft();
    // Edits that cancel out disable Save again: with 2.0 applied, a step to 2.5 enables it and a
    // step back disables it, unless the engine is held waiting for settings.
    m_save->setEnabled(m_model.isSaveEnabled(m_engine.config(), m_engine.isEngineHeldForSettings()));
    m_ratio->setEnabled(SeedRatioStepper::isEnabled(draft));
    // The list is built from the draft's interface, not the applied one. If wg0 is offline and the
    // user picks Automatic, the binding becomes empty and the "wg0 (Offline)" entry leaves the
    // list at once, even before saving.
    m_interfaceEntries = interfacePickerEntries(m_engine.availableInterfaces(), draft.bindNetworkInterface);
    QStringList texts;
    for (const InterfacePickerEntry& entry : m_interfaceEntries)
        texts.append(entry.text);
    // Texts and selection are handed over together, in the order of m_interfaceEntries, since the
    // picker's callback uses its index on that list.
    m_interfacePicker->setEntries(texts, selectedInterfaceEntry(m_interfaceEntries, draft.bindNetworkInterface));
}

void SettingsView::refreshHeaderStatus()
{
    m_header->setStatus(m_engine.freeDiskSpaceLabel(), false);
}

// No field has to be read here, because valid input is already in the draft even while a field has
// the focus. Unfinished text such as "12a" is not sent; the last good number is. If the applied
// record changes as a result, the configChanged connection updates the screen.
void SettingsView::save()
{
    // The controller reports every outcome; the screen changes nothing before or after.
    m_engine.saveAndApplyConfiguration(m_model.draft());
}

} // namespace fernwake

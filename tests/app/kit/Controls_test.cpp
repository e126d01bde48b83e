/*
 * Drives the kit's controls with simulated mouse and key events and checks what reaches their
 * callbacks and what the widgets then show. The callbacks write into local counters and strings,
 * which are declared ahead of the widgets so that they outlive them. A rule that recurs is that a
 * user's edit is reported to the caller while a value set by code is not. Effects that are
 * animated or may arrive late are awaited with a timeout instead of being checked at once.
 */
#include "KitTestSupport.h"

#include "kit/InlineAddTorrentBar.h"
#include "kit/KitLabel.h"
#include "kit/KitPillToggle.h"
#include "kit/KitStepper.h"
#include "kit/KitSwitch.h"
#include "kit/KitSymbolButton.h"
#include "kit/KitTextField.h"
#include "kit/MetallicCard.h"
#include "kit/MetallicCircleIconButton.h"
#include "kit/MetallicFilterChip.h"
#include "kit/MetallicGlassGlarePill.h"
#include "kit/MetallicPageHeader.h"
#include "kit/MetallicSearchField.h"
#include "kit/MetallicSectionCard.h"
#include "kit/MetallicTextButton.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <vector>

using namespace fernwake;

namespace {

// Builds a bar whose callbacks write back into the probe. They capture its address, so the probe
// must stay in place and outlive the bar; the cases declare it first for that reason.
struct BarProbe {
    QString url;
    int urlSets = 0;
    int submits = 0;
    int folders = 0;
    int dismisses = 0;

    // The folder is bound without a setter: a click on its button only counts in folders. Leaving
    // out the error means no message at all, which differs from passing an empty one.
    std::unique_ptr<InlineAddTorrentBar> make(const QString& initial, std::optional<QString> error = std::nullopt,
        const QString& folder = QStringLiteral("/home/ada/Downloads"))
    {
        // Set directly, not through the binding, so urlSets stays at zero until the bar reports an
        // edit.
        url = initial;
        return std::make_unique<InlineAddTorrentBar>(
            KitBinding<QString>(initial,
                [this](const QString& text) {
                    url = text;
                    ++urlSets;
                }),
            KitBinding<QString>(folder, {}), std::move(error), [this] { ++submits; }, [this] { ++folders; },
            [this] { ++dismisses; });
    }
};

TEST(MetallicSearchField, ClearGlyphFollowsTheTextAndEmptiesIt)
{
    QString bound;
    int submits = 0;
    MetallicSearchField field(
        QStringLiteral("Search transfers"), {QString(), [&](const QString& t) { bound = t; }}, [&] { ++submits; });
    field.show();
    EXPECT_TRUE(field.clearButton()->isHidden());
    QTest::keyClicks(field.lineEdit(), QStringLiteral(" "));
    EXPECT_EQ(bound, QStringLiteral(" "));
    EXPECT_FALSE(field.clearButton()->isHidden()); // blanks count
    QTest::keyClicks(field.lineEdit(), QStringLiteral("ubuntu"));
    QTest::keyClick(field.lineEdit(), Qt::Key_Return);
    // Typing must not submit, so the single Return accounts for the whole count.
    EXPECT_EQ(submits, 1);
    QTest::mouseClick(field.clearButton(), Qt::LeftButton);
    // QString treats null and empty as equal, so either passes.
    EXPECT_EQ(bound, QString());
    EXPECT_TRUE(field.text().isEmpty());
    EXPECT_TRUE(field.clearButton()->isHidden());
    EXPECT_EQ(field.lineEdit()->placeholderText(), QStringLiteral("Search transfers"));

    // The caller's own change does not call the binding back.
    bound = QStringLiteral("unchanged");
    field.setText(QStringLiteral("debian"));
    // The marker text would have become "debian" had setText called the setter.
    EXPECT_EQ(bound, QStringLiteral("unchanged"));
    EXPECT_FALSE(field.clearButton()->isHidden());
}

TEST(MetallicSearchField, ReturnWithoutSubmitDoesNothing)
{
    // Neither a setter nor a submit action is given, so Return must find nothing to call.
    MetallicSearchField field(QStringLiteral("Find"), {QStringLiteral("x"), {}}, {});
    field.show();
    QTest::keyClick(field.lineEdit(), Qt::Key_Return); // must not crash or act
    EXPECT_EQ(field.text(), QStringLiteral("x"));
}

// Three rules differ on blanks: the clear button goes by whether there is any text, Add by whether
// something other than blanks is there, and Return submits whatever state Add is in.
TEST(InlineAddTorrentBar, BlankTextShowsClearDisablesAddButStillSubmitsOnReturn)
{
    BarProbe probe;
    auto bar = probe.make(QStringLiteral("  \t "));
    bar->show();
    EXPECT_FALSE(bar->clearButton()->isHidden());
    EXPECT_FALSE(bar->addButton()->isEnabled());
    QTest::keyClick(bar->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(probe.submits, 1);
    QTest::mouseClick(bar->addButton(), Qt::LeftButton);
    EXPECT_EQ(probe.submits, 1); // disabled

    // The earlier blanks were not cleared, so it is the added text alone that enables Add.
    QTest::keyClicks(bar->lineEdit(), QStringLiteral("magnet:?xt"));
    EXPECT_TRUE(bar->addButton()->isEnabled());
    QTest::mouseClick(bar->addButton(), Qt::LeftButton);
    // One submit from Return and one from the enabled button; the click on the disabled one added
    // none.
    EXPECT_EQ(probe.submits, 2);
    QTest::mouseClick(bar->clearButton(), Qt::LeftButton);
    EXPECT_EQ(probe.url, QString());
    EXPECT_TRUE(bar->clearButton()->isHidden());
    EXPECT_FALSE(bar->addButton()->isEnabled());
}

// A paste replaces the text only if something is left after trimming. Otherwise the field and the
// bound value both keep "old".
TEST(InlineAddTorrentBar, PasteTrimsAndNeverSubmits)
{
    struct Case {
        const char* name;
        std::optional<QString> clipboard; // nullopt: no text on the clipboard
        QString expected;
    };
    const Case cases[] = {
        {"trimmed", QStringLiteral("  \n magnet:?xt=urn:btih:abc \r\n\t"), QStringLiteral("magnet:?xt=urn:btih:abc")},
        {"only blanks", QStringLiteral(" \n\t "), QStringLiteral("old")},
        {"no text", std::nullopt, QStringLiteral("old")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The clipboard is shared by the whole application, so each case puts its own content
        // there before it clicks.
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (c.clipboard) {
            clipboard->setText(*c.clipboard);
        } else {
            // setMimeData takes ownership of the object, so it is not deleted here. Its only
            // format is binary, which leaves the clipboard with content but no text.
            auto* data = new QMimeData;
            data->setData(QStringLiteral("application/octet-stream"), QByteArray("\x01\x02"));
            clipboard->setMimeData(data);
        }
        BarProbe probe;
        auto bar = probe.make(QStringLiteral("old"));
        bar->show();
        QTest::mouseClick(bar->pasteButton(), Qt::LeftButton);
        EXPECT_EQ(bar->urlText(), c.expected);
        // The probe starts at "old" too, so in the last two cases this shows that no other text
        // was reported.
        EXPECT_EQ(probe.url, c.expected);
        EXPECT_EQ(probe.submits, 0);
    }
}

TEST(InlineAddTorrentBar, FolderTooltipErrorRowAndButtons)
{
    BarProbe probe;
    auto bar = probe.make(QString(), QString(), QString());
    // With an empty folder the prefix stays, trailing space included.
    EXPECT_EQ(bar->folderButton()->toolTip(), QStringLiteral("Save folder: "));
    bar->setDestinationFolder(QStringLiteral("/srv/media"));
    EXPECT_EQ(bar->folderButton()->toolTip(), QStringLiteral("Save folder: /srv/media"));
    EXPECT_EQ(bar->pasteButton()->toolTip(), QStringLiteral("Paste from clipboard"));
    EXPECT_EQ(bar->lineEdit()->placeholderText(), QStringLiteral("Paste magnet: link or .torrent URL…"));
    EXPECT_EQ(bar->errorRow(), nullptr); // present but empty: no row

    bar->resize(760, bar->sizeHint().height());
    bar->show();
    // Taken before the error is set, as the base for the height comparison below.
    const int heightWithout = bar->sizeHint().height();
    bar->setErrorMessage(QStringLiteral("Invalid magnet link: missing valid urn:btih hash."));
    // heightForWidth is not positive when the height does not depend on the width; the size hint
    // is used then.
    bar->resize(760, bar->heightForWidth(760) > 0 ? bar->heightForWidth(760) : bar->sizeHint().height());
    // Lets the layout work posted for the new row finish, so that the positions read below are
    // settled.
    QApplication::processEvents();
    ASSERT_NE(bar->errorRow(), nullptr);
    // 8 under the card's shape, which ends above the shadow's room.
    const int shapeBottom = int(bar->card()->geometry().top() + bar->card()->cardRect().bottom());
    EXPECT_EQ(bar->errorRow()->geometry().top() - shapeBottom, 8);
    // Only a shorter bar fails: had it been 60 high before, 60 would pass and 59 would not.
    EXPECT_GT(bar->sizeHint().height(), heightWithout - 1);
    bar->setErrorMessage(std::nullopt);
    EXPECT_EQ(bar->errorRow(), nullptr);

    QTest::mouseClick(bar->folderButton(), Qt::LeftButton);
    QTest::mouseClick(bar->dismissButton(), Qt::LeftButton);
    EXPECT_EQ(probe.folders, 1);
    EXPECT_EQ(probe.dismisses, 1);
}

TEST(InlineAddTorrentBar, TakesFocusWhenShownAndEscapeDismisses)
{
    BarProbe probe;
    // Declared before the bar so that the bar is destroyed first and leaves its parent. In the
    // other order the window would delete a child that the unique_ptr also owns.
    QWidget window;
    auto bar = probe.make(QString());
    bar->setParent(&window);
    window.show();
    window.activateWindow();
    // A widget has keyboard focus only in the active window, so without this the wait for focus
    // below could not succeed.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->lineEdit()->hasFocus(); }, 5000));
    EXPECT_TRUE(bar->isFocused());
    QTest::keyClick(bar->lineEdit(), Qt::Key_Escape);
    EXPECT_EQ(probe.dismisses, 1);
}

TEST(KitButtons, KeyboardAndAccessibility)
{
    int clicks = 0;
    MetallicPrimaryButton add(QStringLiteral("Add"), [&] { ++clicks; });
    MetallicCircleIconButton folder(
        QStringLiteral("folder"), QStringLiteral("Save folder: /tmp"), false, [&] { ++clicks; });
    MetallicFilterChip chip(QStringLiteral("Seeding"), false, [&] { ++clicks; });
    KitSymbolButton clear(QStringLiteral("xmark.circle.fill"), 12, FontWeight::Regular, MetallicTheme::mutedText(), 2,
        QStringLiteral("Clear"), [&] { ++clicks; });
    // The casts give the four different classes one element type, so that the same checks run on
    // each.
    for (QAbstractButton* button : {static_cast<QAbstractButton*>(&add), static_cast<QAbstractButton*>(&folder),
             static_cast<QAbstractButton*>(&chip), static_cast<QAbstractButton*>(&clear)}) {
        button->show();
        // Tests the Tab bit alone, so a policy that also accepts clicks passes.
        EXPECT_NE(button->focusPolicy() & Qt::TabFocus, 0);
        // All four buttons share one counter, so each is measured against its own starting value.
        const int before = clicks;
        QTest::keyClick(button, Qt::Key_Space);
        EXPECT_EQ(clicks, before + 1);
        QTest::keyClick(button, Qt::Key_Return);
        // Space has to click at once, while the click from Return may come later through the event
        // loop.
        QTRY_COMPARE_WITH_TIMEOUT(clicks, before + 2, 5000);
        EXPECT_FALSE(button->accessibleName().isEmpty());
    }
    // The constructor takes one text for both tooltip and accessible name, as the button has no
    // caption to be named by.
    EXPECT_EQ(folder.toolTip(), QStringLiteral("Save folder: /tmp"));
    EXPECT_EQ(folder.accessibleName(), QStringLiteral("Save folder: /tmp"));
}

TEST(KitButtons, PressedLookEasesInAndOut)
{
    MetallicPrimaryButton button(QStringLiteral("Add"), {});
    button.show();
    QTest::mousePress(&button, Qt::LeftButton);
    // Waits for the full press before letting go, so the way back is seen from 1.0 down to 0.0.
    QTRY_COMPARE_WITH_TIMEOUT(button.pressAmount(), 1.0, 5000);
    QTest::mouseRelease(&button, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(button.pressAmount(), 0.0, 5000);
}

TEST(MetallicFilterChip, SelectionCrossFades)
{
    MetallicFilterChip chip(QStringLiteral("All"), false, {});
    EXPECT_EQ(chip.selectionAmount(), 0);
    chip.setSelected(true);
    // The logical state changes at once; only the drawn amount takes time to follow.
    EXPECT_TRUE(chip.isSelected());
    QTRY_COMPARE_WITH_TIMEOUT(chip.selectionAmount(), 1.0, 5000);
}

TEST(KitPills, GlassPillMarksAndHeaderStatus)
{
    // A symbol wins over the dot; neither leaves the text alone.
    const QSizeF symbol = MetallicGlassGlarePill::sizeFor(QStringLiteral("Live"), QStringLiteral("link"), true);
    const QSizeF symbolOnly = MetallicGlassGlarePill::sizeFor(QStringLiteral("Live"), QStringLiteral("link"), false);
    const QSizeF dot = MetallicGlassGlarePill::sizeFor(QStringLiteral("Live"), std::nullopt, true);
    const QSizeF none = MetallicGlassGlarePill::sizeFor(QStringLiteral("Live"), std::nullopt, false);
    EXPECT_EQ(symbol, symbolOnly);
    // The dot adds 11 to the width in all, so a pill 40 wide without it is 51 with it. The widths
    // are floating point, hence the tolerance.
    EXPECT_NEAR(dot.width() - none.width(), 5.5 + 5.5, 1e-6);
    // Warning wins over green.
    const ThemeGradient both = MetallicGlassGlarePill::rimGradient(true, true);
    const ThemeGradient warning = MetallicGlassGlarePill::rimGradient(false, true);
    EXPECT_EQ(both.colors, warning.colors);

    MetallicPageHeader header(QStringLiteral("Transfers"), std::nullopt, false, QStringLiteral("sub"), nullptr);
    EXPECT_EQ(header.statusPill(), nullptr);
    header.setStatus(QString(), true);
    // An empty status counts as none, so the header still makes no pill.
    EXPECT_EQ(header.statusPill(), nullptr);
    header.setStatus(QStringLiteral("Engine live"), true);
    ASSERT_NE(header.statusPill(), nullptr);
    EXPECT_EQ(header.statusPill()->text(), QStringLiteral("Engine live"));

    MetallicSectionCard card(QStringLiteral("VPN Lock & Privacy"), QStringLiteral("lock.shield"), nullptr);
    EXPECT_EQ(card.cornerRadius(), 16);
    EXPECT_FALSE(card.highlighted());
    EXPECT_EQ(card.contentLayout()->contentsMargins(), QMargins(18, 18, 18, 18));
    EXPECT_EQ(card.contentLayout()->spacing(), 12);
    // findChild gives the first label of this type, or null if there is none, which the ASSERT
    // catches before the text is read.
    const KitLabel* eyebrow = card.findChild<KitLabel*>();
    ASSERT_NE(eyebrow, nullptr);
    // The title was passed in mixed case and is shown in capitals, with its ampersand kept.
    EXPECT_EQ(eyebrow->text(), QStringLiteral("VPN LOCK & PRIVACY"));
}

} // namespace

// With the settings and compact looks the switch keeps the new state itself. With the rss look a
// click only reports, and the state stays as it was until the owner sets it.
TEST(KitSwitch, UserClickFlipsUnlessTheOwnerHoldsTheState)
{
    struct Case {
        const char* name;
        SwitchLook look;
        bool flips;
    };
    const std::vector<Case> cases = {{"settings", SwitchLook::settings(), true},
        {"compact", SwitchLook::compact(), true}, {"rss", SwitchLook::rss(0.6), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KitSwitch control(QStringLiteral("Sleep"), c.look);
        control.show();
        QList<bool> reported;
        QObject::connect(&control, &QAbstractButton::clicked, [&](bool on) { reported.append(on); });
        // Aims at the switch itself, since the widget also has room for the label.
        QTest::mouseClick(&control, Qt::LeftButton, {}, control.switchRect().center().toPoint());
        EXPECT_EQ(control.isChecked(), c.flips);
        // Every click is reported once with the state that results: true for the first two looks,
        // false for rss, where the switch has not moved.
        EXPECT_EQ(reported, QList<bool>{c.flips});
        // The owner's own setting is never reported as a click.
        control.setChecked(false);
        EXPECT_EQ(reported.size(), 1);
    }
}

TEST(KitSwitch, KeyboardLookTakesTabFocusAndClicksOnReturn)
{
    KitSwitch keyboard(QStringLiteral("DHT"), SwitchLook::settings());
    KitSwitch plain(QStringLiteral("Sleep"), SwitchLook::compact());
    keyboard.show();
    plain.show();
    // Exact equality: this look takes focus by Tab but not by a click.
    EXPECT_EQ(keyboard.focusPolicy(), Qt::TabFocus);
    EXPECT_EQ(keyboard.accessibleName(), QStringLiteral("DHT"));
    QTest::keyClick(&keyboard, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(keyboard.isChecked(), 5000);
    QTest::keyClick(&plain, Qt::Key_Return);
    // Runs what is pending first, so that a click arriving late would be caught by the check
    // below.
    QApplication::processEvents();
    EXPECT_FALSE(plain.isChecked());
}

TEST(KitSwitch, SizeFollowsTheLookAndTheLabel)
{
    // Without a label only the switch counts, so exact sizes can be expected. The width of a label
    // depends on the font, so the labelled one is only compared.
    const KitSwitch bare(QString(), SwitchLook::rss(0.75));
    EXPECT_EQ(bare.sizeHint(), QSize(29, 17));
    const KitSwitch labelled(QStringLiteral("Upload"), SwitchLook::settings());
    const KitSwitch unlabelled(QString(), SwitchLook::settings());
    EXPECT_GT(labelled.sizeHint().width(), unlabelled.sizeHint().width());
    EXPECT_EQ(unlabelled.sizeHint().width(), 31);
}

TEST(KitTextField, ReportsTheUsersEditsButNotQuietOnes)
{
    KitTextField field(QStringLiteral("Include words"), kitFont(12, FontWeight::Regular, FontDesign::Monospaced),
        TextFieldLook::framed(7, 7, 0));
    QSignalSpy edited(&field, &KitTextField::edited);
    field.setTextQuietly(QStringLiteral("a long keyword list that scrolls past the end of the field"));
    // The quiet setter changes the text without emitting edited, so the count starts from zero for
    // the typing below.
    EXPECT_EQ(edited.count(), 0);
    // A text put in from outside shows from its start.
    EXPECT_EQ(field.lineEdit()->cursorPosition(), 0);
    QTest::keyClicks(field.lineEdit(), QStringLiteral("x"));
    // An ASSERT, since reading the first emission needs one to be there.
    ASSERT_EQ(edited.count(), 1);
    // The cursor was at 0, so the typed letter lands ahead of the long text and comes first in the
    // reported string.
    EXPECT_EQ(edited.at(0).at(0).toString().front(), QLatin1Char('x'));
    EXPECT_EQ(field.lineEdit()->placeholderText(), QStringLiteral("Include words"));
    // Giving focus to the field as a whole passes it on to the inner line edit.
    EXPECT_EQ(field.focusProxy(), field.lineEdit());
}

TEST(KitStepper, StepsWithinItsBoundsByClickAndKey)
{
    std::vector<double> changes;
    // The step functions do not clamp, so the range 0 to 2 holds only because the stepper asks
    // canIncrement or canDecrement before it steps.
    KitStepper::Rules rules;
    rules.increment = [](double v) { return v + 1; };
    rules.decrement = [](double v) { return v - 1; };
    rules.canIncrement = [](double v) { return v < 2; };
    rules.canDecrement = [](double v) { return v > 0; };
    rules.label = [](double v) { return QString::number(v); };
    rules.widestLabel = QStringLiteral("00");
    KitStepper stepper(std::move(rules), [&](double v) { changes.push_back(v); });
    // Setting the value from code is not reported, which is why 1 does not open the list of
    // changes.
    stepper.setValue(1);
    // The stepper is never shown, so it gets its size here, before upRect is used to aim the
    // clicks.
    stepper.resize(stepper.sizeHint());
    QTest::mouseClick(&stepper, Qt::LeftButton, {}, stepper.upRect().center().toPoint());
    EXPECT_EQ(stepper.value(), 2);
    // At the top the up half offers nothing.
    QTest::mouseClick(&stepper, Qt::LeftButton, {}, stepper.upRect().center().toPoint());
    QTest::keyClick(&stepper, Qt::Key_Down);
    QTest::keyClick(&stepper, Qt::Key_Down);
    QTest::keyClick(&stepper, Qt::Key_Down);
    // The first click reports 2 and the second is refused, as 2 < 2 is false. The first two Down
    // keys give 1 and 0, and the third is refused at 0.
    EXPECT_EQ(changes, (std::vector<double>{2, 1, 0}));
    stepper.setEnabled(false);
    QTest::keyClick(&stepper, Qt::Key_Up);
    // The rules would allow a step up from 0, so it is the disabled state that stops it.
    EXPECT_EQ(stepper.value(), 0);
    // The accessible name is the label of the current value.
    EXPECT_EQ(stepper.accessibleName(), QStringLiteral("0"));
}

TEST(KitPillToggle, ClickReportsAndTheOwnerSetsTheState)
{
    int clicks = 0;
    KitPillToggle pill(QStringLiteral("HEVC"), [&] { ++clicks; });
    pill.resize(pill.sizeHint());
    QTest::mouseClick(&pill, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    // The click only calls back; the pill stays off until the owner calls setOn.
    EXPECT_FALSE(pill.isOn());
    pill.setOn(true);
    EXPECT_TRUE(pill.isOn());
    EXPECT_EQ(pill.accessibleName(), QStringLiteral("HEVC"));
}

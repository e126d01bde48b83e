#pragma once

#include "kit/KitBinding.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QLineEdit;
class QShortcut;

namespace fernwake {

class MetallicCard;
class MetallicCircleIconButton;
class MetallicPrimaryButton;

// The bar for pasting or typing a magnet link or .torrent address: link field, clear, save folder,
// paste from clipboard, Add, and a dismiss button on Escape; an error row under the card. Holds only
// its keyboard focus: the text, folder and error live with the caller.
class InlineAddTorrentBar : public QWidget {
    Q_OBJECT
public:
    InlineAddTorrentBar(KitBinding<QString> urlText, KitBinding<QString> destinationFolder,
        std::optional<QString> errorMessage, std::function<void()> onSubmit, std::function<void()> onChooseFolder,
        std::function<void()> onDismiss, QWidget* parent = nullptr);

    QString urlText() const;
    // The caller's own changes; none calls the bindings back.
    void setUrlText(const QString& urlText);
    void setDestinationFolder(const QString& destinationFolder);
    void setErrorMessage(std::optional<QString> errorMessage);

    // The paste button's rule: the clipboard's plain text, trimmed, replaces the link text unless it is
    // empty or missing. Never submits.
    void pasteFromClipboard();
    // Whether "Add" is enabled: the link text is not empty once trimmed.
    static bool isAddEnabled(const QString& urlText);
    static QString folderHelpText(const QString& destinationFolder);

    QLineEdit* lineEdit() const { return m_edit; }
    QAbstractButton* clearButton() const { return m_clear; }
    MetallicCircleIconButton* folderButton() const { return m_folder; }
    MetallicCircleIconButton* pasteButton() const { return m_paste; }
    MetallicPrimaryButton* addButton() const { return m_add; }
    QAbstractButton* dismissButton() const { return m_dismiss; }
    // The error row, or null while hidden.
    QWidget* errorRow() const;
    MetallicCard* card() const { return m_card; }
    bool isFocused() const { return m_isFocused; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void userEdited(const QString& text);
    void refresh();
    void setUrlFromBar(const QString& text);

    class ErrorRow;
    MetallicCard* m_card;
    QLineEdit* m_edit;
    QAbstractButton* m_clear;
    MetallicCircleIconButton* m_folder;
    MetallicCircleIconButton* m_paste;
    MetallicPrimaryButton* m_add;
    QAbstractButton* m_dismiss;
    ErrorRow* m_error;
    std::function<void(const QString&)> m_setUrlText;
    std::function<void(const QString&)> m_setDestinationFolder;
    QString m_destinationFolder;
    std::function<void()> m_onSubmit;
    std::function<void()> m_onChooseFolder;
    std::function<void()> m_onDismiss;
    bool m_isFocused = false;
};

} // namespace fernwake

#pragma once

// The detail card of one transfer, shown by the main window's overlay while a transfer is inspected:
// titles, four figures, hash and folder, the file list with include boxes and Watch pills, and the
// remove, delete and Done buttons. It follows the controller's snapshots of its transfer by itself.

#include "kit/MetallicCard.h"

#include "model/TransferItem.h"

#include <functional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace fernwake {

class AppState;
class ShellState;
class TransfersController;
class KitText;
class KitFigureTile;
class KitPlainTextButton;

class TransferInspectorModal : public MetallicCard {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 650;
    static constexpr int kFilesMaxHeight = 210;

    TransferInspectorModal(
        AppState& appState, const TransferItem& transfer, std::function<void()> onClose, QWidget* parent = nullptr);

    const TransferItem& transfer() const { return m_transfer; }
    void setTransfer(const TransferItem& transfer);

    // For tests and the screenshots.
    QList<KitFigureTile*> metricTiles() const { return m_metrics; }
    QLabel* hashLabel() const;
    KitPlainTextButton* copyMagnetButton() const { return m_copyMagnet; }
    QWidget* fileRow(int position) const;
    int fileRowCount() const;
    QScrollArea* filesArea() const { return m_filesArea; }

    QSize sizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    class FileRow;
    void refresh();
    void rebuildFiles();
    void copyMagnet();

    TransfersController& m_transfers;
    ShellState& m_shell;
    TransferItem m_transfer;
    std::function<void()> m_onClose;
    KitText* m_title;
    KitText* m_rawName;
    QList<KitFigureTile*> m_metrics;
    KitText* m_hash;
    KitPlainTextButton* m_copyMagnet;
    KitText* m_folder;
    KitText* m_filesCaption;
    QScrollArea* m_filesArea;
    QWidget* m_filesContent;
    QVBoxLayout* m_filesLayout;
    QList<FileRow*> m_fileRows;
    QList<TransferFileItem> m_shownFiles;
};

} // namespace fernwake

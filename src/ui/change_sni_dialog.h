#pragma once

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <optional>

#include <qcoro/qcorotask.h>

#include "keys/vpn_key_new.h"
#include "ui/kit/bevel_panel.h"

class AppState;
class MyButton;
class MyButtonC;
class QScrollArea;
class QStackedWidget;
class SniRow;
class Spinner;
class VpnKeysProvider;

// Picks the traffic mask of one key from the masks the service allows, in a retro window titled
// "masking.exe": a button that refreshes the list from the backend and the list itself, one
// SniRow per mask. While the list is refreshed a progress indicator stands in for both. The
// choice goes through the key store and closes the dialog. Opened over a barrier that a click
// does not remove.
class ChangeSniDialog : public BevelPanel {
    Q_OBJECT
public:
    ChangeSniDialog(VpnKeyPtr vpnKey, AppState& appState, VpnKeysProvider& keys,
                    QWidget* parent = nullptr);

    bool isLoading() const { return _isLoading; }
    // The work after the first frame (focus, scroll, or the refresh of an empty list) has run.
    bool firstFrameWorkDone() const { return _firstFrameWorkDone; }
    // Reloads the allowed masks from the backend (the stored list when it does not answer).
    QCoro::Task<void> updateSnis();

    MyButtonC* closeButton() const { return _close; }
    MyButton* updateButton() const { return _update; }
    Spinner* progress() const { return _progress; }
    QScrollArea* list() const { return _list; }
    // Built in slices for a long list; see allRowsBuilt.
    const QList<SniRow*>& rows() const { return _rows; }
    bool allRowsBuilt() const;

    QSize sizeHint() const override;

    static inline const QString titleText = QStringLiteral("masking.exe");
    static inline const QString titlePicture = QStringLiteral("assets/Incognito.webp");
    static inline const QColor progressColour{0x00, 0x4A, 0xAD};
    static constexpr double barrierOpacity = 0.5;
    // Positions (from 1) up to this one open with the list at its top.
    static constexpr int positionsShownFromTop = 5;
    // Rows made at once (beyond the active one), and per later turn of the event loop.
    static constexpr qsizetype firstSlice = 40;
    static constexpr qsizetype laterSlice = 200;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _redraw();
    void _rebuildRows();
    void _addRows(qsizetype count);
    void _afterFirstFrame();
    void _scrollTo(int value);
    void _choose(const QString& maskName);
    void _closeDialog();
    void _placeFade();

    VpnKeyPtr _vpnKey;
    AppState& _appState;
    VpnKeysProvider& _keys;
    bool _isLoading = false;
    bool _firstFrameWorkDone = false;
    // The list the rows were built from.
    std::optional<QStringList> _shownSnis;
    std::optional<int> _pendingScroll;
    // Bumped by each rebuild, so that slices of an older list stop.
    quint64 _rowsGeneration = 0;

    MyButtonC* _close;
    QStackedWidget* _body;
    Spinner* _progress;
    QWidget* _content;
    MyButton* _update;
    QScrollArea* _list;
    QWidget* _rowsHolder;
    QWidget* _fade;
    QList<SniRow*> _rows;
};

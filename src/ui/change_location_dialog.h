#pragma once

#include <QWidget>
#include <memory>

#include <qcoro/qcorotask.h>

#include "ui/dialog_options.h"
#include "ui/kit/bevel_panel.h"

class AppState;
class DialogFrame;
class ConnectionProvider;
class LocationList;
class LocationPickerModel;
class LocationSearchBox;
class LocationSource;
class MyButtonB;
class MyButtonC;
class MySortButton;
class QLabel;

// The location picker: a small retro window ("location.exe") listing the connected key's
// servers with their delays, with a fuzzy search, the two sort orders and the automatic row.
// Choosing a row pins its server (the automatic row returns to the balancer's choice) and
// closes the dialog. It redraws on every notification of the connection and of the app state,
// so delays, the balancer's current server, the order and the language change while it is open.
class ChangeLocationDialog : public BevelPanel {
    Q_OBJECT
public:
    static inline const QString titleText = QStringLiteral("location.exe");
    static inline const QString globePicture = QStringLiteral("assets/world.png");
    static inline const QString sortPicture = QStringLiteral("assets/sort.webp");

    ChangeLocationDialog(AppState& appState, ConnectionProvider& connection,
                         QWidget* parent = nullptr);
    // Over any source of locations (tests, previews).
    ChangeLocationDialog(AppState& appState, LocationSource& source, QWidget* parent = nullptr);
    ~ChangeLocationDialog() override;

    // Over a black barrier at 50 % that a click does not close.
    static DialogOptions dialogOptions() { return DialogOptions{false, 0.5}; }
    // Opens the picker over `from`'s window; completes once it has closed.
    static QCoro::Task<void> show(QWidget* from, AppState& appState,
                                  ConnectionProvider& connection);

    LocationPickerModel& model() const { return *_model; }
    LocationList* list() const { return _list; }
    LocationSearchBox* searchBox() const { return _search; }
    MyButtonB* sortButton() const { return _sort; }
    MySortButton* alphabeticallyButton() const { return _byAlphabet; }
    MySortButton* byPingButton() const { return _byPing; }
    MyButtonC* closeButton() const { return _close; }

    QSize sizeHint() const override;

Q_SIGNALS:
    // The first frame has been painted; the jump to the active row follows it.
    void firstFrameShown();

private:
    ChangeLocationDialog(AppState& appState, std::unique_ptr<LocationSource> source,
                         QWidget* parent);
    void _build();
    void _redraw();
    void _onRowActivated(int index);
    void _closeDialog();

    AppState& _appState;
    std::unique_ptr<LocationSource> _ownedSource;
    LocationSource* _source;
    LocationPickerModel* _model = nullptr;

    DialogFrame* _titleBar = nullptr;
    MyButtonC* _close = nullptr;
    LocationSearchBox* _search = nullptr;
    MyButtonB* _sort = nullptr;
    QWidget* _sortOptions = nullptr;
    MySortButton* _byAlphabet = nullptr;
    MySortButton* _byPing = nullptr;
    LocationList* _list = nullptr;
};

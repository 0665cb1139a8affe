/*
 * Shows the framework's window model with Qt widgets. Each model window is bound to one widget in
 * two maps. Model changes reach widgets through WindowChanged and Sync, and widget signals call
 * the vx::ui user actions, so handlers run as if the user acted on the model. Sync sets syncing
 * and blocks signals so its own writes never echo back as input. Dialogs are built from their
 * templates per modal run; the main frame is built when the loop starts, with a 20 ms timer
 * pumping the framework's queue. Offscreen platforms cancel dialogs and default message boxes.
 */
#include "framework/qt/qt_backend.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCursor>
#include <QDialog>
#include <cstring>

#include <QFileDialog>
#include <QFontDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstdio>
#include <cstdlib>
#include <unordered_map>

#include "framework/commdlg.h"
#include "platform/path.h"

using vx::ui::Change;

namespace vx::qt {
namespace {

// Strings cross between CString and QString as UTF-8 both ways.
QString Q(const CString& s) { return QString::fromUtf8(s.GetString()); }
CString C(const QString& s) { return CString(s.toUtf8().toStdString()); }

// Windows marks the mnemonic with "&" as Qt does; "&&" is a literal ampersand in both.
QString Label(const CString& s) { return Q(s); }

class QtBackend;
// The single live backend, used by the focus handler and the free functions at the end; set in
// MakeQtBackend.
QtBackend* g_backend = nullptr;
// When set, every modal run hands the built dialog to this hook instead of waiting for a user.
std::function<void(QWidget*, CDialog&)> g_modalHook;

class QtBackend : public vx::ui::Backend {
 public:
  const char* Name() const override { return "qt"; }

  // widgets and owners map each bound model window and its widget to each other; subWindows and
  // paneLabels hold MDI sub-windows and status-bar labels per model window.
  std::unordered_map<HWND, QWidget*> widgets;
  std::unordered_map<QWidget*, HWND> owners;
  std::unordered_map<HWND, QMdiSubWindow*> subWindows;
  std::unordered_map<HWND, QList<QLabel*>> paneLabels;
  // True while Sync writes to widgets, so WindowChanged and the signal handlers ignore the changes
  // Sync itself causes.
  bool syncing = false;

  // Both platforms have no screen, so nobody could answer a dialog, menu or message box.
  static bool Offscreen() {
    return QGuiApplication::platformName() == QLatin1String("offscreen") || QGuiApplication::platformName() == QLatin1String("minimal");
  }

  // The object name id<n> lets a widget be found by control id. When the widget dies its entries
  // go, but the HWND entry only if it still points to this widget, since the window may be bound
  // to a newer one.
  void Bind(HWND h, QWidget* w) {
    widgets[h] = w;
    w->setObjectName(QString("id%1").arg(h->id));
    owners[w] = h;
    QObject::connect(w, &QObject::destroyed, [this, h, w] {
      if (auto f = widgets.find(h); f != widgets.end() && f->second == w) widgets.erase(f);
      owners.erase(w);
    });
  }

  void WindowDestroying(HWND h) override {
    auto f = widgets.find(h);
    if (f == widgets.end()) return;
    QWidget* w = f->second;
    widgets.erase(f);
    owners.erase(w);
    subWindows.erase(h);
    paneLabels.erase(h);
    // Only top-level widgets and MDI sub-windows are deleted here; child controls go with their Qt
    // parent. deleteLater leaves deletion to the event loop, so a widget whose own signal led here
    // is not destroyed mid-call.
    if (!h->parent || h->kind == WndKind::MDIChild) w->deleteLater();
  }

  void WindowChanged(HWND h, Change c) override {
    if (syncing) return;
    // An MDI child made visible after the frame was built gets its sub-window here, before the
    // look-up.
    if (h->kind == WndKind::MDIChild && c == Change::Visible && !widgets.count(h)) AddChildFrame(h);
    auto f = widgets.find(h);
    if (f == widgets.end()) return;
    Sync(h, f->second, c);
  }

  // The caller's font of a window (CWnd::SetFont), or the toolkit's default.
  static void ApplyFont(HWND h, QWidget* w) {
    LOGFONT lf;
    if (!h->font || !h->font->GetLogFont(&lf)) {
      w->setFont(QFont());
      return;
    }
    QFont font(QString::fromUtf8(lf.lfFaceName));
    // The height's sign is dropped and the number used as points: -12 and 12 both give 12 points;
    // 0 keeps Qt's size.
    if (lf.lfHeight) font.setPointSize(int(lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight));
    font.setBold(lf.lfWeight >= FW_BOLD);
    font.setItalic(lf.lfItalic != 0);
    font.setUnderline(lf.lfUnderline != 0);
    font.setStrikeOut(lf.lfStrikeOut != 0);
    w->setFont(font);
  }

  void Sync(HWND h, QWidget* w, Change c) {
    syncing = true;
    const QSignalBlocker block(w);
    // Enabled and visible state is mirrored for controls only; top-level windows keep Qt's own.
    if (h->IsControl()) {
      w->setEnabled(h->enabled);
      w->setVisible(h->visible);
    }
    if (c == Change::Style) ApplyFont(h, w);
    switch (h->kind) {
      case WndKind::Static:
        static_cast<QLabel*>(w)->setText(Q(h->text));
        break;
      case WndKind::Edit:
        if (auto* e = qobject_cast<QLineEdit*>(w)) {
          // Text is written only when it differs, so the cursor stays put in a field the user is
          // typing in.
          if (e->text() != Q(h->text)) e->setText(Q(h->text));
          e->setEchoMode((h->style & ES_PASSWORD) || h->passwordChar ? QLineEdit::Password : QLineEdit::Normal);
          e->setReadOnly(h->style & ES_READONLY);
          if (h->limit) e->setMaxLength(int(h->limit));
          // selEnd - selStart is Qt's length; the selection is applied only when the model reports
          // a selection change.
          if (c == Change::Selection) e->setSelection(h->selStart, h->selEnd - h->selStart);
        } else if (auto* p = qobject_cast<QPlainTextEdit*>(w)) {
          if (p->toPlainText() != Q(h->text)) p->setPlainText(Q(h->text));
          p->setReadOnly(h->style & ES_READONLY);
        }
        break;
      case WndKind::RichEdit:
        static_cast<QPlainTextEdit*>(w)->setPlainText(Q(h->text));
        break;
      case WndKind::Button:
        static_cast<QPushButton*>(w)->setText(Label(h->text));
        break;
      case WndKind::CheckBox:
        static_cast<QCheckBox*>(w)->setText(Label(h->text));
        static_cast<QCheckBox*>(w)->setChecked(h->check != 0);
        break;
      case WndKind::Radio:
        static_cast<QRadioButton*>(w)->setText(Label(h->text));
        static_cast<QRadioButton*>(w)->setChecked(h->check != 0);
        break;
      case WndKind::GroupBox:
        static_cast<QGroupBox*>(w)->setTitle(Label(h->text));
        break;
      case WndKind::ComboBox:
      case WndKind::DropDownList: {
        auto* cb = static_cast<QComboBox*>(w);
        // Items are rebuilt on an item change or whenever the counts disagree; otherwise only the
        // index and edit text are written. A curSel of -1 shows no selection.
        if (c == Change::Items || cb->count() != int(h->items.size())) {
          cb->clear();
          for (auto& it : h->items) cb->addItem(Q(it.text));
        }
        cb->setCurrentIndex(h->curSel);
        if (cb->isEditable() && cb->currentText() != Q(h->text)) cb->setEditText(Q(h->text));
        break;
      }
      case WndKind::ListBox: {
        auto* l = static_cast<QListWidget*>(w);
        if (c == Change::Items || l->count() != int(h->items.size())) {
          l->clear();
          for (auto& it : h->items) l->addItem(Q(it.text));
        }
        // Each row's selection is copied from the model item of the same index.
        for (int i = 0; i < l->count(); ++i) l->item(i)->setSelected(h->items[size_t(i)].selected);
        break;
      }
      case WndKind::ListCtrl:
        SyncList(h, static_cast<QTreeWidget*>(w));
        break;
      case WndKind::TreeCtrl:
        SyncTree(h, static_cast<QTreeWidget*>(w));
        break;
      case WndKind::Dialog:
      case WndKind::Frame:
      case WndKind::MDIFrame:
        w->setWindowTitle(Q(h->text));
        break;
      case WndKind::MDIChild:
        if (auto s = subWindows.find(h); s != subWindows.end()) {
          s->second->setWindowTitle(Q(h->text));
          if (h->style & WS_MAXIMIZE) s->second->showMaximized();
        }
        break;
      case WndKind::MDIClient:
        // Activates the sub-window of the model's active MDI child, if it has one.
        if (auto s = subWindows.find(h->mdiActive); s != subWindows.end())
          static_cast<QMdiArea*>(w)->setActiveSubWindow(s->second);
        break;
      case WndKind::StatusBar: {
        auto& labels = paneLabels[h];
        // Writes only as many panes as both sides have, so panes added to the model after the bar
        // was built stay unshown.
        for (int i = 0; i < labels.size() && size_t(i) < h->panes.size(); ++i) labels[i]->setText(Q(h->panes[size_t(i)]));
        break;
      }
      default:
        break;
    }
    syncing = false;
  }

  void SyncList(HWND h, QTreeWidget* t) {
    // At least one column, so a list without columns still shows rows; a column of width 0 is
    // hidden.
    t->setColumnCount(std::max<int>(1, int(h->columns.size())));
    QStringList heads;
    for (auto& c : h->columns) heads << Q(c.text);
    t->setHeaderLabels(heads);
    for (size_t i = 0; i < h->columns.size(); ++i) {
      t->setColumnWidth(int(i), h->columns[i].width);
      t->setColumnHidden(int(i), h->columns[i].width == 0);
    }
    // Rows are rebuilt from the model on every sync.
    t->clear();
    for (auto& r : h->rows) {
      auto* item = new QTreeWidgetItem(t);
      for (size_t c = 0; c < r.texts.size(); ++c) item->setText(int(c), Q(r.texts[c]));
      item->setSelected(r.state & LVIS_SELECTED);
    }
  }

  void AddTreeItems(QTreeWidget* t, QTreeWidgetItem* parent, _TREEITEM* node, HWND h) {
    for (auto& c : node->children) {
      auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(t);
      item->setText(0, Q(c->text));
      // The model node pointer rides in UserRole; the selection handler and TreeHitTest turn it
      // back into an HTREEITEM.
      item->setData(0, Qt::UserRole, QVariant::fromValue<quintptr>(quintptr(c.get())));
      AddTreeItems(t, item, c.get(), h);
      item->setExpanded(c->expanded);
      // Making the item current fires currentItemChanged, but signals are blocked and syncing is
      // set, so the model is not told again.
      if (c.get() == h->treeSel) t->setCurrentItem(item);
    }
  }

  void SyncTree(HWND h, QTreeWidget* t) {
    t->clear();
    AddTreeItems(t, nullptr, &h->treeRoot, h);
  }

  QWidget* MakeControl(HWND h, QWidget* parent) {
    QWidget* w = nullptr;
    switch (h->kind) {
      case WndKind::Static: {
        auto* l = new QLabel(parent);
        // Labels over 60 characters or with a newline wrap; shorter ones keep one line.
        l->setWordWrap(h->text.GetLength() > 60 || h->text.Find('\n') >= 0);
        if (h->style & SS_CENTER) l->setAlignment(Qt::AlignCenter);
        if (h->style & SS_SUNKEN) l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        w = l;
        break;
      }
      case WndKind::Icon: {
        auto* l = new QLabel(parent);
        // Every icon control shows the style's computer icon at 32 by 32.
        l->setPixmap(parent->style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(32, 32));
        w = l;
        break;
      }
      case WndKind::Edit:
        if (h->style & ES_MULTILINE) {
          auto* p = new QPlainTextEdit(parent);
          // textChanged also fires on programmatic changes, hence the syncing check; the
          // single-line edit below uses textEdited, which fires only on user edits.
          QObject::connect(p, &QPlainTextEdit::textChanged, [this, h, p] { if (!syncing) vx::ui::UserSetText(h, C(p->toPlainText())); });
          w = p;
        } else {
          auto* e = new QLineEdit(parent);
          e->setMinimumWidth(e->fontMetrics().averageCharWidth() * 28);
          QObject::connect(e, &QLineEdit::textEdited, [h](const QString& s) { vx::ui::UserSetText(h, C(s)); });
          w = e;
        }
        break;
      case WndKind::RichEdit: {
        auto* p = new QPlainTextEdit(parent);
        p->setReadOnly(true);
        w = p;
        break;
      }
      case WndKind::Button: {
        auto* b = new QPushButton(parent);
        // With auto-default off, only a button styled BS_DEFPUSHBUTTON becomes the dialog's
        // default.
        b->setAutoDefault(false);
        b->setDefault(h->style & BS_DEFPUSHBUTTON);
        QObject::connect(b, &QPushButton::clicked, [h] { vx::ui::UserClick(h); });
        w = b;
        break;
      }
      case WndKind::CheckBox: {
        auto* b = new QCheckBox(parent);
        QObject::connect(b, &QCheckBox::clicked, [h] { vx::ui::UserClick(h); });
        w = b;
        break;
      }
      case WndKind::Radio: {
        auto* b = new QRadioButton(parent);
        b->setAutoExclusive(false);  // the framework keeps the group's rule
        QObject::connect(b, &QRadioButton::clicked, [h] { vx::ui::UserClick(h); });
        w = b;
        break;
      }
      case WndKind::GroupBox:
        w = new QGroupBox(parent);
        break;
      case WndKind::ComboBox:
      case WndKind::DropDownList: {
        auto* cb = new QComboBox(parent);
        cb->setEditable(h->kind == WndKind::ComboBox);
        cb->setMinimumContentsLength(16);
        // activated fires only on the user's choice, not when Sync sets the index.
        QObject::connect(cb, QOverload<int>::of(&QComboBox::activated), [h](int i) { vx::ui::UserSelect(h, i); });
        if (cb->isEditable())
          QObject::connect(cb->lineEdit(), &QLineEdit::textEdited, [h](const QString& s) { vx::ui::UserSetText(h, C(s)); });
        w = cb;
        break;
      }
      case WndKind::ListBox: {
        auto* l = new QListWidget(parent);
        if (h->style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) l->setSelectionMode(QAbstractItemView::MultiSelection);
        // UserSelect toggles rows of a multi-select list box, so the model follows each click.
        QObject::connect(l, &QListWidget::itemClicked, [h, l](QListWidgetItem* it) { vx::ui::UserSelect(h, l->row(it)); });
        QObject::connect(l, &QListWidget::itemDoubleClicked, [h](QListWidgetItem*) { vx::ui::SendNotifyCode(h, LBN_DBLCLK); });
        l->setMinimumHeight(l->fontMetrics().height() * 5);
        w = l;
        break;
      }
      case WndKind::ListCtrl: {
        auto* t = new QTreeWidget(parent);
        t->setRootIsDecorated(false);
        t->setSelectionMode((h->style & LVS_SINGLESEL) ? QAbstractItemView::SingleSelection : QAbstractItemView::ExtendedSelection);
        t->setHeaderHidden(h->style & LVS_NOCOLUMNHEADER);
        t->setContextMenuPolicy(Qt::CustomContextMenu);
        // Rows are top-level items, so the top-level index is the model row.
        QObject::connect(t, &QTreeWidget::itemClicked, [h, t](QTreeWidgetItem* it, int) { vx::ui::UserSelect(h, t->indexOfTopLevelItem(it)); });
        QObject::connect(t, &QTreeWidget::itemDoubleClicked, [h](QTreeWidgetItem*, int) { vx::ui::SendNotifyCode(h, NM_DBLCLK); });
        QObject::connect(t, &QTreeWidget::customContextMenuRequested, [h](const QPoint& p) {
          // Stores the point in widget coordinates; the tree control below maps its point to the
          // viewport instead.
          vx::ui::SetCursorPosForTest(CPoint(p.x(), p.y()));
          vx::ui::SendNotifyCode(h, NM_RCLICK);
        });
        QObject::connect(t->header(), &QHeaderView::sectionClicked, [h](int col) {
          NMLISTVIEW nm;
          nm.hdr.hwndFrom = h;
          nm.hdr.idFrom = UINT_PTR(h->id);
          nm.hdr.code = LVN_COLUMNCLICK;
          nm.iSubItem = col;
          vx::ui::SendNotifyHeader(h, &nm.hdr);
        });
        t->setMinimumSize(320, 120);
        w = t;
        break;
      }
      case WndKind::TreeCtrl: {
        auto* t = new QTreeWidget(parent);
        t->setHeaderHidden(true);
        t->setColumnCount(1);
        t->setContextMenuPolicy(Qt::CustomContextMenu);
        QObject::connect(t, &QTreeWidget::currentItemChanged, [this, h](QTreeWidgetItem* it, QTreeWidgetItem*) {
          if (!syncing && it) vx::ui::UserSelectTreeItem(h, reinterpret_cast<HTREEITEM>(it->data(0, Qt::UserRole).value<quintptr>()));
        });
        QObject::connect(t, &QTreeWidget::customContextMenuRequested, [h, t](const QPoint& p) {
          // Viewport coordinates are what itemAt in TreeHitTest takes, so a handler can hit-test
          // the stored point.
          QPoint vp = t->viewport()->mapFrom(t, p);
          vx::ui::SetCursorPosForTest(CPoint(vp.x(), vp.y()));
          vx::ui::SendNotifyCode(h, NM_RCLICK);
        });
        t->setMinimumSize(300, 200);
        w = t;
        break;
      }
      default:
        w = new QWidget(parent);
        break;
    }
    // Binding comes before the first sync, which fills the widget as a full item change.
    Bind(h, w);
    Sync(h, w, Change::Items);
    return w;
  }

  // Lays out template controls [begin, end) of `dlg` into `box`.
  void Layout(HWND dlg, QWidget* parent, QVBoxLayout* box, size_t begin, size_t end, QHBoxLayout* bottom) {
    // Template control i and child window i are treated as the same control; BuildDialog caps end
    // at the shorter list.
    const auto& ctl = dlg->tmpl->controls;
    auto child = [&](size_t i) { return dlg->children[i].get(); };
    auto isField = [&](size_t i) {
      auto k = ctl[i].kind;
      return k == Ctl::Edit || k == Ctl::ComboBox || k == Ctl::DropDownList || k == Ctl::ListBox;
    };
    QFormLayout* form = nullptr;
    for (size_t i = begin; i < end;) {
      const auto& c = ctl[i];
      // A form groups consecutive label-field pairs; a control that is not a label before a field
      // ends it, so a later pair starts a new form.
      if (c.kind != Ctl::Static || i + 1 >= end || !isField(i + 1)) form = nullptr;
      // A group box takes the next holds controls, laid out recursively with no bottom bar, so OK
      // or Cancel inside it stay in the group.
      if (c.kind == Ctl::GroupBox) {
        auto* gb = static_cast<QGroupBox*>(MakeControl(child(i), parent));
        auto* inner = new QVBoxLayout(gb);
        Layout(dlg, gb, inner, i + 1, std::min(end, i + 1 + size_t(c.holds)), nullptr);
        box->addWidget(gb);
        i += 1 + size_t(c.holds);
        continue;
      }
      // A single-line label under 40 characters before an edit, combo, drop-down or list box
      // becomes a form row. Static "Host:", Edit, Static "Port:", Edit, OK, Cancel gives one form
      // of two rows, then OK and Cancel in the bottom bar.
      if (c.kind == Ctl::Static && i + 1 < end && isField(i + 1) && CString(c.text).Find('\n') < 0 && CString(c.text).GetLength() < 40) {
        if (!form) {
          form = new QFormLayout;
          form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
          form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
          box->addLayout(form);
        }
        QWidget* label = MakeControl(child(i), parent);
        QWidget* field = MakeControl(child(i + 1), parent);
        static_cast<QLabel*>(label)->setWordWrap(false);
        form->addRow(label, field);
        i += 2;
        continue;
      }
      // A label followed by radio buttons becomes one row holding every radio that follows.
      if (c.kind == Ctl::Static && i + 1 < end && ctl[i + 1].kind == Ctl::RadioButton) {
        auto* row = new QHBoxLayout;
        row->addWidget(MakeControl(child(i), parent));
        ++i;
        while (i < end && ctl[i].kind == Ctl::RadioButton) row->addWidget(MakeControl(child(i++), parent));
        row->addStretch();
        box->addLayout(row);
        continue;
      }
      // OK and Cancel go to the bottom bar only when one is passed, which is at the dialog's top
      // level.
      if (c.kind == Ctl::PushButton && bottom && (c.id == IDOK || c.id == IDCANCEL)) {
        bottom->addWidget(MakeControl(child(i), parent));
        ++i;
        continue;
      }
      if (c.kind == Ctl::PushButton) {
        auto* row = new QHBoxLayout;
        // Collects a run of push buttons into one row, stopping before OK or Cancel when a bottom
        // bar exists.
        while (i < end && ctl[i].kind == Ctl::PushButton && !(bottom && (ctl[i].id == IDOK || ctl[i].id == IDCANCEL)))
          row->addWidget(MakeControl(child(i++), parent));
        row->addStretch();
        box->addLayout(row);
        continue;
      }
      // An icon beside its message text: the text takes the spare width, the icon stays at the
      // top.
      if (c.kind == Ctl::Icon && i + 1 < end && ctl[i + 1].kind == Ctl::Static) {
        auto* row = new QHBoxLayout;
        row->addWidget(MakeControl(child(i), parent), 0, Qt::AlignTop);
        row->addWidget(MakeControl(child(i + 1), parent), 1);
        box->addLayout(row);
        i += 2;
        continue;
      }
      box->addWidget(MakeControl(child(i), parent));
      ++i;
    }
  }

  QDialog* BuildDialog(HWND dlg) {
    auto* d = new QDialog;
    // RunModal deletes the dialog itself, so closing must not.
    d->setAttribute(Qt::WA_DeleteOnClose, false);
    Bind(dlg, d);
    auto* top = new QVBoxLayout(d);
    auto* bottom = new QHBoxLayout;
    // The leading stretch pushes OK and Cancel to the right.
    bottom->addStretch();
    // Without a template the dialog gets no controls, only the title and an empty bar.
    size_t n = dlg->tmpl ? std::min(dlg->tmpl->controls.size(), dlg->children.size()) : 0;
    if (dlg->tmpl) Layout(dlg, d, top, 0, n, bottom);
    top->addStretch();
    top->addLayout(bottom);
    d->setWindowTitle(Q(dlg->text));
    // Rejecting with Escape or the title bar's close is Cancel.
    QObject::connect(d, &QDialog::rejected, [dlg] {
      // The endModal check keeps a dialog already ending from getting a second, cancelling
      // command.
      if (::IsWindow(dlg) && !dlg->endModal) ::SendMessage(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    });
    d->adjustSize();
    return d;
  }

  void RunModal(CDialog& dlg) override {
    HWND h = dlg.m_hWnd;
    QDialog* d = BuildDialog(h);
    if (g_modalHook) {
      // A zero delay runs the hook once exec's event loop has started; a hook that leaves the
      // dialog open gets it cancelled.
      QTimer::singleShot(0, d, [d, h, &dlg] {
        g_modalHook(d, dlg);
        if (::IsWindow(h) && !h->endModal) dlg.EndDialog(IDCANCEL);
      });
      d->exec();
    } else if (Offscreen()) {
      // Nobody can answer a window nobody sees.
      std::fprintf(stderr, "dialog %u shown with no display: cancelled\n", dlg.GetTemplateId());
      dlg.EndDialog(IDCANCEL);
    } else if (!h->endModal) {
      d->exec();
    }
    // Whatever path was taken, the model dialog leaves here ended, with IDCANCEL if nothing else
    // ended it.
    if (::IsWindow(h) && !h->endModal) dlg.EndDialog(IDCANCEL);
    widgets.erase(h);
    owners.erase(d);
    delete d;
  }

  void EndModal(HWND h) override {
    auto f = widgets.find(h);
    if (f != widgets.end())
      if (auto* d = qobject_cast<QDialog*>(f->second)) d->done(h->modalResult);
  }

  int MessageBox(const vx::ui::MessageBoxRequest& req) override {
    // Worker threads ask through the user-interface thread, as widgets live there.
    if (QThread::currentThread() != qApp->thread()) {
      int r = 0;
      // The worker waits until the UI thread has answered; r and req stay valid because the call
      // blocks.
      QMetaObject::invokeMethod(qApp, [&] { r = MessageBox(req); }, Qt::BlockingQueuedConnection);
      return r;
    }
    // Without a display the box takes its default answer and is reported, as an unanswered box is
    // in the headless backend.
    if (Offscreen()) {
      vx::ui::MessageBoxReport r;
      r.request = req;
      r.answer = vx::ui::DefaultAnswer(req.type);
      r.byDefault = true;
      vx::ui::ReportMessageBox(r);
      return r.answer;
    }
    QMessageBox box;
    box.setWindowTitle(Q(req.caption));
    box.setText(Q(req.text));
    // The icon bits pick the Qt icon; other values show none.
    switch (req.type & 0xF0) {
      case MB_ICONSTOP: box.setIcon(QMessageBox::Critical); break;
      case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
      case MB_ICONEXCLAMATION: box.setIcon(QMessageBox::Warning); break;
      case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
      default: break;
    }
    static const std::pair<int, QMessageBox::StandardButton> map[] = {
        {IDOK, QMessageBox::Ok}, {IDCANCEL, QMessageBox::Cancel}, {IDABORT, QMessageBox::Abort}, {IDRETRY, QMessageBox::Retry},
        {IDIGNORE, QMessageBox::Ignore}, {IDYES, QMessageBox::Yes}, {IDNO, QMessageBox::No}};
    static const int sets[][3] = {{IDOK, 0, 0}, {IDOK, IDCANCEL, 0}, {IDABORT, IDRETRY, IDIGNORE},
                                  {IDYES, IDNO, IDCANCEL}, {IDYES, IDNO, 0}, {IDRETRY, IDCANCEL, 0}};
    // The low four bits pick the button set, with values above 5 taking the last set. MB_YESNO (4)
    // gives Yes and No, and the one matching DefaultAnswer becomes the default button.
    UINT set = std::min<UINT>(req.type & 0xF, 5);
    for (int id : sets[set])
      for (auto& [wid, b] : map)
        if (id && wid == id) {
          box.addButton(b);
          if (id == vx::ui::DefaultAnswer(req.type)) box.setDefaultButton(b);
        }
    int r = box.exec();
    // exec returns the clicked standard button, turned back into its Windows id; anything
    // unmatched falls back to the default answer.
    for (auto& [wid, b] : map)
      if (b == r) return wid;
    return vx::ui::DefaultAnswer(req.type);
  }

  // --- common dialogs --------------------------------------------------------------------------

  static QString NativeDir(const CString& windowsPath) {
    if (windowsPath.IsEmpty()) return QString();
    return QString::fromStdString(platform::ResolvePath(windowsPath.str()).string());
  }

  static CString WindowsPath(const QString& native) {
    return CString(platform::ToWindowsPath(std::filesystem::path(native.toStdString())));
  }

  // "Text files|*.txt;*.log|All|*.*" -> "Text files (*.txt *.log)", "All (*)".
  static QStringList NameFilters(const CString& filter) {
    QStringList parts = Q(filter).split('|');
    QStringList out;
    // Description and patterns alternate; a trailing description without patterns is dropped.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
      QString patterns = parts[i + 1];
      patterns.replace(';', ' ');
      patterns.replace(QLatin1String("*.*"), QLatin1String("*"));
      out << QString("%1 (%2)").arg(parts[i], patterns);
    }
    return out;
  }

  bool FileDialog(const vx::ui::FileDialogRequest& req, CString& path) override {
    // Handed to the UI thread as MessageBox does; path is written there while this thread waits.
    if (QThread::currentThread() != qApp->thread()) {
      bool r = false;
      QMetaObject::invokeMethod(qApp, [&] { r = FileDialog(req, path); }, Qt::BlockingQueuedConnection);
      return r;
    }
    if (Offscreen()) {
      std::fprintf(stderr, "file dialog shown with no display: cancelled\n");
      return false;
    }
    QFileDialog d(WidgetOf(req.owner), Q(req.title));
    d.setAcceptMode(req.open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    // Existing files only when opening with OFN_FILEMUSTEXIST; saves and other opens take any
    // name.
    d.setFileMode(req.open && (req.flags & OFN_FILEMUSTEXIST) ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    // Qt confirms overwrites by default, so the prompt stays only with OFN_OVERWRITEPROMPT.
    if (!(req.flags & OFN_OVERWRITEPROMPT)) d.setOption(QFileDialog::DontConfirmOverwrite);
    if (req.flags & OFN_HIDEREADONLY) d.setOption(QFileDialog::ReadOnly, false);
    if (!req.initialDir.IsEmpty()) d.setDirectory(NativeDir(req.initialDir));
    if (!req.fileName.IsEmpty()) d.selectFile(Q(req.fileName));
    if (QStringList filters = NameFilters(req.filter); !filters.isEmpty()) d.setNameFilters(filters);
    if (!req.defExt.IsEmpty()) d.setDefaultSuffix(Q(req.defExt));
    if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return false;
    // Only the first selected file is returned, as a Windows path.
    path = WindowsPath(d.selectedFiles().front());
    return true;
  }

  bool FontDialog(const vx::ui::FontDialogRequest& req, LOGFONT& chosen) override {
    if (QThread::currentThread() != qApp->thread()) {
      bool r = false;
      QMetaObject::invokeMethod(qApp, [&] { r = FontDialog(req, chosen); }, Qt::BlockingQueuedConnection);
      return r;
    }
    if (Offscreen()) {
      std::fprintf(stderr, "font dialog shown with no display: cancelled\n");
      return false;
    }
    QFont initial;
    // The initial font is used only when a face name is given; otherwise the dialog starts from
    // Qt's default font.
    if (req.initial.lfFaceName[0]) {
      initial.setFamily(QString::fromUtf8(req.initial.lfFaceName));
      if (req.initial.lfHeight) initial.setPointSize(int(req.initial.lfHeight < 0 ? -req.initial.lfHeight : req.initial.lfHeight));
      initial.setBold(req.initial.lfWeight >= FW_BOLD);
      initial.setItalic(req.initial.lfItalic != 0);
    }
    bool ok = false;
    QFont font = QFontDialog::getFont(&ok, initial, WidgetOf(req.owner));
    if (!ok) return false;
    // The struct is zeroed first, so the face name copied with at most LF_FACESIZE - 1 characters
    // ends in a terminator. The height is stored as minus the point size (10 points gives -10),
    // which ApplyFont reads back as 10.
    chosen = LOGFONT{};
    std::strncpy(chosen.lfFaceName, font.family().toUtf8().constData(), LF_FACESIZE - 1);
    chosen.lfHeight = -LONG(font.pointSize());
    chosen.lfWeight = font.bold() ? FW_BOLD : FW_NORMAL;
    chosen.lfItalic = font.italic();
    chosen.lfUnderline = font.underline();
    chosen.lfStrikeOut = font.strikeOut();
    return true;
  }

  vx::ui::BrowseResult BrowseForFolder(const vx::ui::FolderBrowserRequest& req, CString& path) override {
    if (QThread::currentThread() != qApp->thread()) {
      vx::ui::BrowseResult r = vx::ui::BrowseResult::Cancelled;
      QMetaObject::invokeMethod(qApp, [&] { r = BrowseForFolder(req, path); }, Qt::BlockingQueuedConnection);
      return r;
    }
    if (Offscreen()) {
      std::fprintf(stderr, "folder browser shown with no display: cancelled\n");
      return vx::ui::BrowseResult::Cancelled;
    }
    QString chosen = QFileDialog::getExistingDirectory(WidgetOf(req.owner), Q(req.title));
    // An empty result means cancelled; this backend never returns Unavailable.
    if (chosen.isEmpty()) return vx::ui::BrowseResult::Cancelled;
    path = WindowsPath(chosen);
    return vx::ui::BrowseResult::Chosen;
  }

  void FillMenu(QMenu* m, HMENU h) {
    for (int i = 0; i < vx::ui::MenuItemCount(h); ++i) {
      UINT flags = vx::ui::MenuItemFlags(h, i);
      if (flags & MF_SEPARATOR) {
        m->addSeparator();
        continue;
      }
      if (HMENU sub = vx::ui::MenuItemSub(h, i)) {
        FillMenu(m->addMenu(Label(vx::ui::MenuItemText(h, i))), sub);
        continue;
      }
      QAction* a = m->addAction(Label(vx::ui::MenuItemText(h, i)));
      // The command id rides in the action's data and comes back from TrackPopupMenu or the menu
      // bar's triggered handler.
      a->setData(vx::ui::MenuItemId(h, i));
      a->setEnabled(!(flags & (MF_GRAYED | MF_DISABLED)));
      // Only checked items are made checkable, so unchecked items show no check mark.
      a->setCheckable(flags & MF_CHECKED);
      a->setChecked(flags & MF_CHECKED);
    }
  }

  UINT TrackPopupMenu(HMENU menu, UINT, int, int, HWND) override {
    if (Offscreen()) return 0;
    QMenu m;
    FillMenu(&m, menu);
    // Opens 7 pixels right of the real cursor; the position arguments are ignored. A dismissed
    // menu returns 0.
    QAction* a = m.exec(QCursor::pos() + QPoint(7, 0));
    return a ? a->data().toUInt() : 0;
  }

  // --- frames ----------------------------------------------------------------------------------

  QMainWindow* main = nullptr;
  QMdiArea* mdi = nullptr;

  void BuildMainFrame(HWND frame) {
    main = new QMainWindow;
    Bind(frame, main);
    main->setWindowTitle(Q(frame->text));
    // The MDI area exists only for an MDI frame; its MDIClient child is bound to it below.
    if (frame->kind == WndKind::MDIFrame) {
      mdi = new QMdiArea(main);
      mdi->setViewMode(QMdiArea::SubWindowView);
      main->setCentralWidget(mdi);
    }
    for (auto& c : frame->children) {
      if (c->kind == WndKind::MDIClient) {
        Bind(c.get(), mdi);
        for (auto& child : c->children) AddChildFrame(child.get());
      } else if (c->kind == WndKind::StatusBar) {
        auto* bar = main->statusBar();
        Bind(c.get(), bar);
        auto& labels = paneLabels[c.get()];
        for (size_t i = 0; i < c->panes.size(); ++i) {
          auto* l = new QLabel(Q(c->panes[i]));
          // The first pane stretches; the others are permanent and at least half their initial
          // text wide.
          if (i == 0) bar->addWidget(l, 1);
          else {
            l->setMinimumWidth(l->fontMetrics().horizontalAdvance(Q(c->panes[i])) / 2);
            bar->addPermanentWidget(l);
          }
          labels.push_back(l);
        }
        Sync(c.get(), bar, Change::Panes);
      }
    }
    if (frame->menu) {
      // Only top-level items with submenus become menu bar entries.
      for (int i = 0; i < vx::ui::MenuItemCount(frame->menu); ++i)
        if (HMENU sub = vx::ui::MenuItemSub(frame->menu, i)) {
          QMenu* m = main->menuBar()->addMenu(Label(vx::ui::MenuItemText(frame->menu, i)));
          QObject::connect(m, &QMenu::aboutToShow, [this, m, sub, frame] {
            // Update handlers run as the menu opens.
            CMenu wrap;
            // The CMenu is attached only for the update pass and detached after, so it never owns
            // the menu. The QMenu is then rebuilt so enable and check changes show.
            wrap.Attach(sub);
            if (auto* f = dynamic_cast<CFrameWnd*>(CWnd::FromHandlePermanent(frame))) AfxUpdateMenu(&wrap, f, f->m_bAutoMenuEnable);
            wrap.Detach();
            m->clear();
            FillMenu(m, sub);
          });
          QObject::connect(m, &QMenu::triggered, [frame](QAction* a) {
            // Actions without a command id send nothing.
            if (UINT id = a->data().toUInt()) ::SendMessage(frame, WM_COMMAND, MAKEWPARAM(id, 0), 0);
          });
        }
    }
    // Closing the last window asks the frame to close through WM_CLOSE, if it still exists.
    QObject::connect(qApp, &QApplication::lastWindowClosed, [frame] { if (::IsWindow(frame)) ::SendMessage(frame, WM_CLOSE, 0, 0); });
    main->resize(900, 600);
    main->show();
  }

  void AddChildFrame(HWND child) {
    // Does nothing without an MDI area or when the child already has a widget.
    if (!mdi || widgets.count(child)) return;
    auto* holder = new QWidget;
    auto* lay = new QVBoxLayout(holder);
    lay->setContentsMargins(0, 0, 0, 0);
    for (auto& v : child->children) lay->addWidget(MakeControl(v.get(), holder));
    QMdiSubWindow* sub = mdi->addSubWindow(holder);
    // Closing a sub-window keeps it; WindowDestroying deletes it.
    sub->setAttribute(Qt::WA_DeleteOnClose, false);
    Bind(child, sub);
    subWindows[child] = sub;
    sub->setWindowTitle(Q(child->text));
    if (child->style & WS_MAXIMIZE) sub->showMaximized();
    else sub->show();
  }

  int RunMessageLoop(CWinThread& thread) override {
    if (Offscreen()) {
      std::fprintf(stderr, "no display: the window run ends after its start-up messages\n");
      thread.PumpWaitingMessages();
      return 0;
    }
    // The main frame is built only when the thread has a main window.
    if (CWnd* m = thread.GetMainWnd()) BuildMainFrame(m->m_hWnd);
    int code = 0;
    QTimer pump;
    // Every 20 ms the framework's queued messages are handled, then idle work runs. Once
    // PumpWaitingMessages returns false, Qt's loop quits and the run returns 0.
    QObject::connect(&pump, &QTimer::timeout, [&] {
      if (!thread.PumpWaitingMessages()) {
        code = 0;
        qApp->quit();
        return;
      }
      thread.OnIdle(0);
    });
    pump.start(20);
    qApp->exec();
    return code;
  }

  void WaitCursorChanged(int depth) override {
    // Only the outermost wait sets or restores the override cursor, so nested waits don't stack
    // it.
    if (depth == 1) QApplication::setOverrideCursor(Qt::WaitCursor);
    else if (depth == 0) QApplication::restoreOverrideCursor();
  }

  void ClipboardChanged(const std::string& text) override {
    // Offscreen runs leave the system clipboard alone.
    if (!Offscreen()) QGuiApplication::clipboard()->setText(QString::fromStdString(text));
  }

  HTREEITEM TreeHitTest(HWND tree, CPoint pt, UINT* flags) override {
    auto f = widgets.find(tree);
    // A tree with no widget uses the base hit test.
    if (f == widgets.end()) return Backend::TreeHitTest(tree, pt, flags);
    auto* t = static_cast<QTreeWidget*>(f->second);
    QTreeWidgetItem* it = t->itemAt(QPoint(pt.x, pt.y));
    UINT fl = TVHT_NOWHERE;
    if (it) {
      QRect r = t->visualItemRect(it);
      // The label area ends 8 pixels after the text. With r.left 40 and indentation 20: x below 22
      // is the indent, 22 to 39 the button, 40 to textEnd the label, beyond that the right.
      int textEnd = r.left() + t->fontMetrics().horizontalAdvance(it->text(0)) + 8;
      if (pt.x < r.left() - t->indentation() + 2) fl = TVHT_ONITEMINDENT;
      else if (pt.x < r.left()) fl = TVHT_ONITEMBUTTON;
      else if (pt.x <= textEnd) fl = TVHT_ONITEMLABEL;
      else fl = TVHT_ONITEMRIGHT;
    }
    if (flags) *flags = fl;
    return it ? reinterpret_cast<HTREEITEM>(it->data(0, Qt::UserRole).value<quintptr>()) : nullptr;
  }
};

// The static instance registers the "qt" factory during static initialisation.
struct Registrar {
  Registrar() {
    vx::ui::RegisterBackendFactory("qt", [](int& argc, char** argv) { return MakeQtBackend(argc, argv); });
  }
} g_registrar;

}  // namespace

std::unique_ptr<vx::ui::Backend> MakeQtBackend(int& argc, char** argv) {
  if (!qApp) {
    // QApplication keeps a reference to argc, so it must outlive this call; the static copy does.
    static int s_argc = argc;
    new QApplication(s_argc, argv);
  }
  auto b = std::make_unique<QtBackend>();
  g_backend = b.get();
  // Qt focus moves go to the model: the nearest bound ancestor of the focused widget decides, and
  // only a control gets UserFocus.
  QObject::connect(qApp, &QApplication::focusChanged, [](QWidget*, QWidget* now) {
    if (!g_backend || !now) return;
    for (QWidget* w = now; w; w = w->parentWidget())
      if (auto f = g_backend->owners.find(w); f != g_backend->owners.end()) {
        if (f->first && f->second->IsControl()) vx::ui::UserFocus(f->second);
        return;
      }
  });
  return b;
}

// An empty function turns the hook off, as RunModal tests it before use.
void SetModalHook(std::function<void(QWidget*, CDialog&)> hook) { g_modalHook = std::move(hook); }

// Builds a fresh dialog widget on each call; null before a Qt backend exists.
QWidget* BuildDialogWidget(HWND dlg) { return g_backend ? g_backend->BuildDialog(dlg) : nullptr; }

QWidget* BuildMainFrameWidget(HWND frame) {
  if (!g_backend) return nullptr;
  // Built once; later calls return the same window whatever frame they pass.
  if (!g_backend->main) g_backend->BuildMainFrame(frame);
  return g_backend->main;
}

// Null for windows with no widget, or before a backend exists.
QWidget* WidgetOf(HWND h) {
  if (!g_backend) return nullptr;
  auto f = g_backend->widgets.find(h);
  return f == g_backend->widgets.end() ? nullptr : f->second;
}

}  // namespace vx::qt

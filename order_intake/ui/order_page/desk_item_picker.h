#pragma once

#include "order_intake/engine/item.h"
#include "order_intake/models/catalogue_search_model.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;

namespace order_intake {

class AppState;

// Chooses a catalogue item with the keyboard: a search field (focused at
// once), a table of code, name, auxiliary code and supplier of at most 300
// results, and "Επιλογή". Typing searches again and highlights the first
// line; the arrow keys move the highlight within the list; Enter or a double
// click chooses. Inactive items are searched too while "και ανενεργά" is ticked.
class DeskItemPicker : public QWidget
{
    Q_OBJECT

public:
    static constexpr int limit = 300;
    static constexpr int rowHeight = 34;

    DeskItemPicker(AppState &state, const QString &query, QWidget *parent = nullptr);

    QLineEdit *searchField() const { return m_search; }
    QCheckBox *inactiveBox() const { return m_inactive; }
    QListView *list() const { return m_list; }
    QLabel *countLabel() const { return m_count; }
    QPushButton *chooseButton() const { return m_choose; }
    const CatalogueSearchModel &model() const { return m_model; }
    // The highlighted line; -1 without results.
    int highlighted() const;

    QSize sizeHint() const override { return {960, 560}; }

Q_SIGNALS:
    void chosen(const ItemPtr &item);
    // The close button was pressed.
    void closeRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void search();
    void showResults();
    void highlight(int row);
    void choose();

    CatalogueSearchModel m_model;
    QLineEdit *m_search;
    QCheckBox *m_inactive;
    QListView *m_list;
    QLabel *m_count;
    QPushButton *m_choose;
};

} // namespace order_intake

// The Qt front end's layouts: each unit's Designer form (compiled by uic), by the unit's name.
#include "gui/Widgets_qt.h"
#include "ui_BackUp.h"
#include "ui_Principal.h"

#include <map>

namespace {
template <class Layout> void setup(QWidget* form)
{
    Layout().setupUi(form);
}
} // namespace

bool SetupLayout(const std::string& name, QWidget* form)
{
    static const std::map<std::string, void (*)(QWidget*)> layouts = {
        {"Principal", &setup<Ui::TForm1>},
        {"BackUp", &setup<Ui::TfBackUp>},
    };
    const auto found = layouts.find(name);
    if (found == layouts.end())
        return false;
    found->second(form);
    return true;
}

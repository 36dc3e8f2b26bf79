#include "order_intake/main.h"

#include "order_intake/app/i18n.h"
#include "order_intake/ui/home/home_page.h"
#include "order_intake/ui/order_screens.h"
#include "order_intake/ui/screens.h"
#include "platform/ui/fonts.h"

#include <QGuiApplication>
#include <QLocale>
#include <QLoggingCategory>
#include <QVBoxLayout>

#include <exception>
#include <utility>

using namespace Qt::StringLiterals;

namespace order_intake {

namespace {

Q_LOGGING_CATEGORY(lcTallibo, "tessaro.order_intake.main")

QCoro::Task<> start(AppState &state)
{
    try {
        co_await state.init();
    } catch (const platform::AppError &failure) {
        qCCritical(lcTallibo) << "start-up failed:" << failure.message();
    } catch (const std::exception &failure) {
        qCCritical(lcTallibo) << "start-up failed:" << failure.what();
    }
}

} // namespace

ThemeMode themeModeFor(const QString &theme, bool desktop)
{
    if (theme == u"dark")
        return ThemeMode::dark;
    if (theme == u"light" || desktop)
        return ThemeMode::light;
    return ThemeMode::system;
}

Tallibo::Tallibo(AppState &state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_pages(new platform::ui::PageStack(this))
    , m_homeSlot(new QWidget)
{
    platform::ui::installKit();
    registerOrderScreens(ScreenRegistry::instance());
    setWindowTitle(u"Tallibo"_s);
    setFont(platform::ui::uiFont());
    m_homeSlot->setObjectName(u"homeSlot"_s);
    m_pages->setObjectName(u"pages"_s);
    m_pages->push(m_homeSlot);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pages);
    QObject::connect(&m_state, &AppState::changed, this, &Tallibo::rebuild);
    rebuild();
}

Tallibo::~Tallibo()
{
    QObject::disconnect(&m_state, nullptr, this, nullptr);
}

void Tallibo::rebuild()
{
    const Settings &settings = m_state.settings;
    OrderI18n::use(settings.language);
    m_themeMode = themeModeFor(settings.theme, m_state.desktop);
    Brightness brightness = m_themeMode == ThemeMode::dark ? Brightness::dark : Brightness::light;
    if (m_themeMode == ThemeMode::system && QGuiApplication::palette().color(QPalette::Window).lightnessF() < 0.5)
        brightness = Brightness::dark;
    applyTheme(brightness, m_state.desktop);
    setLocale(QLocale(settings.language == u"en" ? QLocale::English : QLocale::Greek));
}

void Tallibo::applyTheme(Brightness brightness, bool dense)
{
    if (m_dense == dense && m_brightness == brightness)
        return;
    platform::ui::applyTheme(this, appTheme(brightness, dense));
    m_brightness = brightness;
    m_dense = dense;
}

void Tallibo::showHome(HomeSeams seams)
{
    auto *layout = new QVBoxLayout(m_homeSlot);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new HomePage(m_state, std::move(seams), m_homeSlot));
}

std::unique_ptr<Tallibo> startStandalone(AppState::Services services, HomeSeams seams)
{
    auto *state = new AppState(AccountProvider(), QString(), std::move(services));
    auto view = std::make_unique<Tallibo>(*state);
    state->setParent(view.get());
    view->showHome(std::move(seams));
    start(*state);
    return view;
}

} // namespace order_intake

/*
 * Keeps the client's texts in one compile-time table and builds a hash map per language from it.
 * The rows stand in the order of the TextKey numbers, which is checked at build time, so a key
 * reaches its row by plain indexing and from there its string name, under which the maps store the
 * texts. Keys and texts in the maps refer to the characters of the table's literals; the two texts
 * that take a deployment value are the exception and own their characters. The Russian and English
 * maps come from the same code, which is told only which column to read.
 */
#include "core/locale_texts.h"

#include <QStringView>
#include <iterator>

namespace {

// One row per key, both languages side by side, so that the two maps cannot end up with
// different key sets. Kept as UTF-16 so that the maps refer to the texts where they stand
// instead of converting and copying each at start.
struct TextRow {
    // Must equal the row's index in kRows: tabVPN stands first, so its number is 0. Only the
    // build-time check reads this field. At run time a row is found by position, and the map is
    // filled from the string key and one language column.
    TextKey id;
    // The string under which both maps store the row's texts, and the one that
    // LocaleCustom::text(const QString&) expects. It may differ from the enumerator: deleteButton
    // is stored as "delete", maskingSni as "masking(sni)" and deleteKeyQuestion as "deleteKey?".
    // Each row needs a string of its own. The build-time check compares only the ids, so with a
    // repeated string the row further down would replace the text of the earlier one in the map,
    // and both enumerators would then show the same text.
    QStringView key;
    // Long texts are written as several adjacent literals that the compiler joins without adding
    // anything, so the space between two words has to stand inside one of the pieces. A \n is a
    // line break in the text itself.
    QStringView ru;
    // Where the Russian text of a filled-in key has a %1, this one needs it too, because both
    // columns go through the same arg() calls. Without the marker arg() leaves the text as it is,
    // prints a warning, and the deployment value does not appear in that language.
    QStringView en;
};

// `%1` marks the place of a deployment value; only the two keys named in `build` are filled in.
constexpr TextRow kRows[] = {
    // Looked up by the screens of the desktop client.
    {TextKey::tabVPN, u"tabVPN", u"VPN", u"VPN"},
    {TextKey::tabAbout, u"tabAbout", u"о нас", u"about"},
    {TextKey::withoutKeyDescription, u"withoutKeyDescription",
     u"Talvo VPN создан для всех поклонников Talvo и замечательных людей.",
     u"This VPN made by talvo for all talvo fans and great people."},
    {TextKey::enterKey, u"enterKey", u"введите ключ Talvo VPN", u"enter talvo VPN key"},
    {TextKey::buyNewKey, u"buyNewKey", u"купить новый ключ", u"buy a new key"},
    {TextKey::settingLanguage, u"settingLanguage", u"Язык", u"Language"},
    {TextKey::supportChat, u"supportChat", u"Чат поддержки", u"Support chat"},
    {TextKey::telegramChannel, u"telegramChannel", u"Telegram-канал\nс новостями",
     u"Telegram channel\nwith news"},
    {TextKey::telegramBot, u"telegramBot", u"Telegram-бот", u"Telegram Bot"},
    {TextKey::controlPanel, u"controlPanel", u"Панель\nуправления", u"Control Panel"},
    {TextKey::privacy, u"privacy", u"Политика\nконфиденциальности", u"Privacy"},
    {TextKey::termsOfUse, u"termsOfUse", u"Условия\nиспользования", u"Terms of use"},
    {TextKey::keyTitle, u"keyTitle", u"название ключа", u"key title"},
    {TextKey::key, u"key", u"ключ", u"key"},
    {TextKey::pasteKey, u"pasteKey", u"Вставьте ключ доступа в это поле:",
     u"Paste access key in this field:"},
    {TextKey::save, u"save", u"сохранить", u"save"},
    {TextKey::deleteButton, u"delete", u"удалить", u"delete"},
    {TextKey::deleteKeyQuestion, u"deleteKey?", u"Удалить этот ключ?", u"Delete this key?"},
    {TextKey::notBeUndone, u"notBeUndone", u"Это действие нельзя отменить",
     u"This action cannot be undone"},
    {TextKey::yesDelete, u"yesDelete", u"Да, удалить", u"Yes, delete"},
    {TextKey::noDelete, u"noDelete", u"Нет, пусть будет", u"No, save it"},
    {TextKey::connect, u"connect", u"подключиться", u"connect"},
    {TextKey::disconnect, u"disconnect", u"отключиться", u"disconnect"},
    {TextKey::notDisconnect, u"notDisconnect", u"не отключаться", u"not disconnect"},
    {TextKey::faq, u"faq", u"Частые вопросы", u"FAQ"},
    {TextKey::connectMode, u"connectMode", u"Режим подключения", u"Connect mode"},
    {TextKey::connectProxyMode, u"connectProxyMode", u"Системный прокси", u"System proxy"},
    {TextKey::connectVpnMode, u"connectVpnMode", u"VPN", u"VPN"},
    {TextKey::warning, u"warning", u"Внимание", u"Warning"},
    {TextKey::alienKeyDescr, u"alienKeyDescr",
     u"Введён посторонний ключ, не принадлежащий Talvo VPN. Его использование может поставить "
     u"под угрозу безопасность ваших данных.\n\nМы не несём ответственности за последствия "
     u"использования сторонних ключей. Это может привести к утечке логов, перехвату трафика, "
     u"утечке данных и их раскрытию третьим лицам.\n\nИспользуйте только официальные ключи "
     u"Talvo VPN.",
     u"An unauthorized key has been entered that does not belong to Talvo VPN. Using it may "
     u"compromise the security of your data.\n\nWe are not responsible for any consequences "
     u"associated with the use of third-party keys. This may lead to log leaks, traffic "
     u"interception, data breaches, and exposure to third parties.\n\nUse only official keys "
     u"from Talvo VPN."},
    {TextKey::riskDataButton, u"riskDataButton", u"Рискнуть своими данными",
     u"Risk losing your data"},
    {TextKey::buyKey, u"buyKey", u"Купить ключ", u"Buy a key"},
    {TextKey::error, u"error", u"Ошибка", u"Error"},
    {TextKey::addingKey, u"addingKey", u"Добавление ключа", u"Adding a key"},
    {TextKey::qrAddingKeyDescr, u"qrAddingKeyDescr",
     u"Возьмите телефон с ключом, который хотите передать на устройство. Следите, чтобы QR-код "
     u"на устройстве оставался на экране, пока на нём не появится ключ. Если QR-код случайно "
     u"закрылся, просто откройте его снова и отсканируйте ещё раз.",
     u"Take the phone with the key that you want to transfer to the device. Make sure that the "
     u"QR code on the device stays visible until the key appears on it. If the QR code is "
     u"accidentally closed, simpy reopen it and scan it again."},
    {TextKey::newQrConnectError, u"newQrConnectError",
     u"При добавлении ключа произошла ошибка. Попробуйте ещё раз.",
     u"An error occurred while adding the key. Please try again."},
    {TextKey::byPing, u"byPing", u"по пингу", u"by ping"},
    {TextKey::alphabetically, u"alphabetically", u"по алфавиту", u"alphabetically"},
    {TextKey::changeConnectedKeyDescr, u"changeConnectedKeyDescr",
     u"Нельзя изменить или удалить подключённый ключ.",
     u"You cannot change or delete a connected key."},
    {TextKey::update, u"update", u"обновить", u"update"},
    {TextKey::updateVPNClient, u"updateVPNClient", u"Обновить VPN-клиент",
     u"Update the VPN client"},
    {TextKey::loading, u"loading", u"загрузка", u"loading"},
    {TextKey::cancel, u"cancel", u"Отмена", u"Cancel"},
    {TextKey::myVpnKey, u"myVpnKey", u"Мой VPN-ключ", u"My VPN key"},
    {TextKey::enterKeyName, u"enterKeyName", u"Введите название ключа (любое):",
     u"Enter a key name (any one):"},
    {TextKey::maskingSni, u"masking(sni)", u"Маскировка трафика", u"Traffic masking"},
    {TextKey::trafficMaskingDescr, u"trafficMaskingDescr",
     u"Эта функция нужна для маскировки трафика. Провайдер видит, что вы заходите, например, "
     u"на %1, хотя на самом деле вы подключаетесь к VPN.",
     u"This feature is needed to mask traffic. The provider sees that you log in, for example, "
     u"to %1, although you are actually connecting to a VPN."},
    {TextKey::mask, u"mask", u"Маска", u"Masked"},
    {TextKey::updateMasks, u"updateMasks", u"Обновить маски", u"Update masks"},
    {TextKey::notUpdateAccessKey, u"notUpdateAccessKey", u"Не удалось обновить ключ доступа",
     u"Couldn't update access key"},
    {TextKey::continueButton, u"continue", u"Продолжить", u"Continue"},
    {TextKey::base64KeyDescr, u"base64KeyDescr",
     u"Если этот ключ выдала наша техническая поддержка, нажмите «Продолжить».\n\nЕсли введён "
     u"сторонний ключ, не связанный с Talvo VPN, мы не несём ответственности за последствия: "
     u"возможны утечка логов, перехват трафика, нарушение конфиденциальности и передача данных "
     u"третьим лицам.",
     u"If this key was issued by our technical support, click \"Continue\".\n\nIf a third-party "
     u"key is entered that is not associated with Talvo VPN, we are not responsible for the "
     u"consequences: logs may leak, traffic interception, privacy compromise and data transfer "
     u"to third parties."},
    {TextKey::locationDialogWithoutConnection, u"locationDialogWithoutConnection",
     u"Чтобы посмотреть локации, нажмите «Подключиться»",
     u"To view the locations, click \"Connect\""},
    {TextKey::notChangeSniDialogWithConnection, u"notChangeSniDialogWithConnection",
     u"Нельзя изменить маску, пока ключ подключён",
     u"You cannot change the mask when the key is connected"},
    {TextKey::disconnected, u"disconnected", u"отключено", u"disconnected"},
    {TextKey::close, u"close", u"Закрыть", u"Close"},
    {TextKey::connecting, u"connecting", u"Подключаемся...", u"Connecting..."},
    {TextKey::reconnecting, u"reconnecting", u"Переключаемся...", u"Reconnecting..."},
    {TextKey::disconnecting, u"disconnecting", u"Отключаемся...", u"Disconnecting..."},
    {TextKey::receiveBeta, u"receiveBeta", u"Получать", u"Receive"},
    {TextKey::notReceiveBeta, u"notReceiveBeta", u"Не получать", u"Not receive"},
    {TextKey::betaTesting, u"betaTesting", u"Бета-тестирование", u"Beta-testing"},
    {TextKey::betaVersionNotificationWindows, u"betaVersionNotificationWindows",
     u"Вы подписались на бета-тестирование, и теперь вам предлагается бета-версия.\n\nОна "
     u"нестабильна и может содержать ошибки.\n\nЕсли вы больше не хотите получать бета-версии, "
     u"отпишитесь от них в настройках приложения.\n\nЕсли вы установите эту бета-версию, "
     u"вернуться на стабильную версию можно в настройках приложения.\n\nЕсли вы найдёте ошибки, "
     u"пожалуйста, сообщите о них нашей технической поддержке — %1",
     u"You have subscribed to beta testing and now you are offered the beta version.\n\nIt is "
     u"not stable and may contain errors.\n\nIf you don't want to receive the beta versions "
     u"anymore, please unsubscribe from them in the app settings.\n\nIf you install this beta "
     u"version, you can switch back to the stable version in the application settings.\n\nIf "
     u"you find any errors, please send information about them to our technical support team - "
     u"%1"},
    {TextKey::betaVersionReturn, u"betaVersionReturn",
     u"У вас установлена бета-версия!\n\nЕсли хотите вернуться на стабильную версию, нажмите "
     u"«Вернуться».",
     u"You have the beta version installed!\n\nIf you want to return to the stable version, "
     u"please click the \"Return\"."},
    {TextKey::returnButton, u"return", u"Вернуться", u"Return"},
    {TextKey::isForbiddenVersionDescr, u"isForbiddenVersionDescr",
     u"В вашей текущей версии есть критические уязвимости, и ею больше нельзя пользоваться."
     u"\n\nПожалуйста, обновитесь до новой стабильной версии.",
     u"Your current version has critical vulnerabilities and cannot be used anymore.\n\nPlease "
     u"upgrade to the new stable version."},
    {TextKey::serversNotAvailable, u"serversNotAvailable", u"серверы недоступны",
     u"servers are not available"},

    // Kept so that both languages carry the service's whole text set, including texts of its
    // other platforms; no desktop screen looks them up.
    {TextKey::emailUs, u"emailUs", u"Написать нам на почту", u"Email us"},
    {TextKey::addKey, u"addKey", u"Добавить ключ", u"Add key"},
    {TextKey::keySettings, u"keySettings", u"Настройки ключа", u"Key settings"},
    {TextKey::disconnectBeforeChange, u"disconnectBeforeChange",
     u"Отключитесь, прежде чем вносить изменения", u"Disconnect before making changes"},
    {TextKey::reconnect, u"reconnect", u"переподключиться", u"reconnect"},
    {TextKey::aboutText, u"aboutText", u"Talvo VPN защищает ваше соединение и маскирует трафик.",
     u"Talvo VPN keeps your connection private and your traffic masked."},
    {TextKey::alreadyExistKeyName, u"alreadyExistKeyName", u"Ключ с таким названием уже существует",
     u"A key with this name already exists"},
    {TextKey::forceStrictModeDescr, u"forceStrictModeDescr",
     u"Строгий режим направляет весь трафик только через VPN.",
     u"Strict mode sends all traffic through the VPN only."},
    {TextKey::wait, u"wait", u"Подождите...", u"Please wait..."},
    {TextKey::cancelConnection, u"cancelConnection", u"Отменить подключение", u"Cancel connection"},
    {TextKey::advancedMode, u"advancedMode", u"Расширенный режим", u"Advanced mode"},
    {TextKey::autorun, u"autorun", u"Автозапуск", u"Launch at startup"},
    {TextKey::on, u"on", u"Вкл.", u"On"},
    {TextKey::off, u"off", u"Выкл.", u"Off"},
    {TextKey::setQrConnectError, u"setQrConnectError",
     u"Не удалось передать ключ. Попробуйте ещё раз.", u"Couldn't send the key. Please try again."},
    {TextKey::scanError, u"scanError", u"Не удалось отсканировать QR-код",
     u"Couldn't scan the QR code"},
    {TextKey::shareKey, u"shareKey", u"Поделиться ключом", u"Share key"},
    {TextKey::shareKeyDescr, u"shareKeyDescr",
     u"Отсканируйте этот QR-код на другом устройстве, чтобы добавить на него ключ.",
     u"Scan this QR code on another device to add the key to it."},
    {TextKey::newVersion, u"newVersion", u"Новая версия", u"New version"},
    {TextKey::newVersionDescrWin, u"newVersionDescrWin",
     u"Доступна новая версия Talvo VPN. Скачайте её, чтобы приложение работало правильно.",
     u"A new version of Talvo VPN is available. Download it to keep the app working properly."},
    {TextKey::newVersionDescrWinIsMS, u"newVersionDescrWinIsMS",
     u"Доступна новая версия Talvo VPN. Обновите её через Microsoft Store.",
     u"A new version of Talvo VPN is available. Update it from the Microsoft Store."},
    {TextKey::newVersionDescrAndroid, u"newVersionDescrAndroid",
     u"Доступна новая версия Talvo VPN. Скачайте её с нашего сайта.",
     u"A new version of Talvo VPN is available. Download it from our website."},
    {TextKey::newVersionDescrAndroidIsPM, u"newVersionDescrAndroidIsPM",
     u"Доступна новая версия Talvo VPN. Обновите её через Google Play.",
     u"A new version of Talvo VPN is available. Update it from Google Play."},
    {TextKey::download, u"download", u"Скачать", u"Download"},
    {TextKey::fromSite, u"fromSite", u"С сайта", u"From the website"},
    {TextKey::fromMicrosoftStore, u"fromMicrosoftStore", u"Из Microsoft Store",
     u"From the Microsoft Store"},
    {TextKey::updateLocations, u"updateLocations", u"Обновить локации", u"Update locations"},
    {TextKey::status402, u"status402",
     u"Срок действия подписки истёк. Продлите её, чтобы и дальше пользоваться VPN.",
     u"Your subscription has expired. Renew it to keep using the VPN."},
    {TextKey::renew, u"renew", u"Продлить", u"Renew"},
    {TextKey::status400, u"status400", u"Ключ недействителен или был удалён.",
     u"The key is invalid or has been deleted."},
    {TextKey::status425, u"status425", u"Ключ ещё не активирован. Попробуйте позже.",
     u"The key is not active yet. Please try again later."},
    {TextKey::checkConnection, u"checkConnection", u"Проверьте подключение к интернету",
     u"Check your internet connection"},
    {TextKey::subscriptionRenewal, u"subscriptionRenewal", u"Продление подписки",
     u"Subscription renewal"},
    {TextKey::subscriptionRenewalDescr1, u"subscriptionRenewalDescr1", u"Продлить подписку можно",
     u"You can renew your subscription"},
    {TextKey::toWebsite, u"toWebsite", u"на сайте", u"on the website"},
    {TextKey::inBot, u"inBot", u"в Telegram-боте", u"in the Telegram bot"},
    {TextKey::subscriptionRenewalDescr2, u"subscriptionRenewalDescr2",
     u"После оплаты ключ продолжит работать без изменений.",
     u"After payment the key will keep working without any changes."},
    {TextKey::batteryOptimization, u"batteryOptimization", u"Оптимизация батареи",
     u"Battery optimization"},
    {TextKey::batteryOptimizationDescr, u"batteryOptimizationDescr",
     u"Оптимизация батареи может останавливать VPN в фоне. Отключите её для Talvo VPN, чтобы "
     u"соединение было стабильным.",
     u"Battery optimization may stop the VPN in the background. Disable it for Talvo VPN to keep "
     u"the connection stable."},
    {TextKey::disableOptimizationBtn, u"disableOptimizationBtn", u"Отключить оптимизацию",
     u"Disable optimization"},
    {TextKey::leaveItAsItIs, u"leaveItAsItIs", u"Оставить как есть", u"Leave it as it is"},
    {TextKey::state, u"state", u"Состояние", u"State"},
    {TextKey::tryAgain, u"tryAgain", u"Попробовать ещё раз", u"Try again"},
    {TextKey::disabled, u"disabled", u"Выключено", u"Disabled"},
    {TextKey::enabled, u"enabled", u"Включено", u"Enabled"},
    {TextKey::disable, u"disable", u"Отключить", u"Disable"},
    {TextKey::goToSettings, u"goToSettings", u"Перейти в настройки", u"Go to settings"},
    {TextKey::enableOprimizationDescr, u"enableOprimizationDescr",
     u"Чтобы снова включить оптимизацию батареи, откройте системные настройки.",
     u"To turn battery optimization back on, open the system settings."},
    {TextKey::notGetOptimizationStatus, u"notGetOptimizationStatus",
     u"Не удалось получить статус оптимизации батареи",
     u"Couldn't get the battery optimization status"},
    {TextKey::hiddingDns, u"hiddingDns", u"Скрытие DNS", u"Hiding DNS"},
    {TextKey::change, u"change", u"Изменить маску", u"Change mask"},
    {TextKey::autoSniDescr, u"autoSniDescr",
     u"Маска выбирается автоматически из тех, что работают в вашей сети.",
     u"The mask is chosen automatically from the masks that work on your network."},
    {TextKey::autoselectMask, u"autoselectMask", u"Автовыбор маски",
     u"Choose the mask automatically"},
    {TextKey::nowChecking, u"nowChecking", u"Проверяем...", u"Checking..."},
    {TextKey::autoSniError, u"autoSniError",
     u"Не удалось автоматически подобрать рабочую маску. Выберите её вручную.",
     u"Couldn't pick a working mask automatically. Choose one manually."},
    {TextKey::postNotificationsPermissionRationale, u"postNotificationsPermissionRationale",
     u"Разрешите уведомления, чтобы приложение могло показывать состояние подключения.",
     u"Allow notifications so that the app can show the connection status."},
    {TextKey::PostNotificationsPermissionRequirement, u"PostNotificationsPermissionRequirement",
     u"Для показа состояния подключения нужны уведомления. Разрешите их в системных настройках.",
     u"Notifications are required to show the connection status. Allow them in the system "
     u"settings."},
    {TextKey::outlineIsNotSupported, u"outlineIsNotSupported",
     u"Ключи этого формата не поддерживаются", u"Keys of this format are not supported"},
    {TextKey::settings, u"settings", u"Настройки", u"Settings"},
    {TextKey::refreshQR, u"refreshQR", u"Обновить QR-код", u"Refresh QR code"},
    {TextKey::scanWithPhoneToAddKey, u"scanWithPhoneToAddKey",
     u"Отсканируйте телефоном, чтобы добавить ключ", u"Scan with your phone to add the key"},
    {TextKey::enterKeyTV, u"enterKeyTV", u"Ввод ключа на телевизоре", u"Enter the key on your TV"},
    {TextKey::methodQR, u"methodQR", u"Через QR-код", u"Via QR code"},
    {TextKey::enterYourKeyTV, u"enterYourKeyTV", u"Введите свой ключ", u"Enter your key"},
    {TextKey::useSmartTV, u"useSmartTV", u"Используйте Talvo VPN на Smart TV",
     u"Use Talvo VPN on your Smart TV"},
    {TextKey::qrCodeCreationFailed, u"qrCodeCreationFailed", u"Не удалось создать QR-код",
     u"Couldn't create a QR code"},
    {TextKey::connectionError, u"connectionError", u"Ошибка подключения", u"Connection error"},
    {TextKey::requestError, u"requestError", u"Ошибка запроса", u"Request error"},
    {TextKey::obtainKeyFailed, u"obtainKeyFailed", u"Не удалось получить ключ",
     u"Couldn't get the key"},
    {TextKey::incorrectResponseFormat, u"incorrectResponseFormat",
     u"Сервер прислал ответ в неожиданном формате",
     u"The server sent a response in an unexpected format"},
    {TextKey::contactSupport, u"contactSupport", u"Написать в поддержку", u"Contact support"},
    {TextKey::invalidKey, u"invalidKey", u"Неверный ключ", u"Invalid key"},
    {TextKey::incorrectServiceStateDescr, u"incorrectServiceStateDescr",
     u"Служба VPN находится в неожиданном состоянии. Перезапустите приложение.",
     u"The VPN service is in an unexpected state. Please restart the app."},
    {TextKey::refreshKeyWithConnectDescr, u"refreshKeyWithConnectDescr",
     u"Чтобы обновить ключ, отключитесь.", u"Disconnect to update the key."},
    {TextKey::betaVersionReturnAndroidApkVersion, u"betaVersionReturnAndroidApkVersion",
     u"У вас установлена бета-версия. Чтобы вернуться на стабильную версию, скачайте её с "
     u"нашего сайта и установите поверх бета-версии.",
     u"You have the beta version installed. To return to the stable version, download it from "
     u"our website and install it over the beta."},
    {TextKey::betaTestAndroidGPVersionDescr, u"betaTestAndroidGPVersionDescr",
     u"Чтобы получать бета-версии, присоединитесь к бета-тестированию на странице приложения в "
     u"Google Play.",
     u"To receive beta versions, join beta testing on the app's Google Play page."},
    {TextKey::information, u"information", u"Информация", u"Information"},

    // Names that picture-only buttons report to screen readers (the close button uses
    // `close`, the header buttons `settings` and `addKey`, the key card `keySettings` and
    // `change`).
    {TextKey::sort, u"sort", u"Сортировка", u"Sort"},
    {TextKey::refresh, u"refresh", u"Обновить", u"Refresh"},
    {TextKey::location, u"location", u"Локация", u"Location"},
    {TextKey::maskHelp, u"maskHelp", u"Что такое маска?", u"What is a mask?"},
    {TextKey::paste, u"paste", u"Вставить", u"Paste"},
    {TextKey::qrCode, u"qrCode", u"QR-код", u"QR code"},

    // What the location picker's rows report to screen readers: "Automatic, Finland",
    // "Finland, 41 ms", and the state of a delay that shows no number.
    {TextKey::automatic, u"automatic", u"Автоматически", u"Automatic"},
    {TextKey::milliseconds, u"milliseconds", u"мс", u"ms"},
    {TextKey::pingMeasuring, u"pingMeasuring", u"задержка измеряется", u"measuring the delay"},
    {TextKey::pingUnreachable, u"pingUnreachable", u"сервер не отвечает",
     u"the server does not answer"},

    // The QR screen after a declined foreign key: the code is spent, a new one is a press away.
    {TextKey::qrCodeSpent, u"qrCodeSpent",
     u"Вы отказались от этого ключа, и QR-код больше не действует. Чтобы передать другой ключ, "
     u"получите новый QR-код.",
     u"You declined this key, and the QR code is no longer valid. To send another key, get a "
     u"new QR code."},
    {TextKey::newQrCode, u"newQrCode", u"новый QR-код", u"new QR code"},
};

// Row i holds the key numbered i, so that a TextKey finds its row without a search and a key
// added to one list but not the other fails to build.
constexpr bool rowsFollowTheKeys() {
    // The loop below cannot notice a row missing at the end, since the rows that are there would
    // still match their numbers. With N keys and N - 1 rows, indexes 0 to N - 2 would all agree,
    // and name() would read past the table for the last key. Comparing the sizes first closes that
    // gap.
    if (std::size(kRows) != static_cast<std::size_t>(textKeyCount)) {
        return false;
    }
    for (std::size_t i = 0; i < std::size(kRows); ++i) {
        // If the first two rows were swapped, index 0 would hold tabAbout, whose number is 1, and
        // the check would fail there. A row entered twice fails as well, because one number cannot
        // equal two indexes.
        if (static_cast<std::size_t>(kRows[i].id) != i) {
            return false;
        }
    }
    // Getting here means that the ids are exactly 0, 1, 2 and so on up to textKeyCount - 1, so
    // each of these numbers has one row and none is repeated.
    return true;
}
// The function runs in the compiler, so the check costs nothing when the program starts. It is
// what allows name() to index without a search or a bounds check. A new key needs an enumerator in
// TextKey and a row at the same position in kRows. Put in the middle of one list, it shifts the
// numbers of the keys after it, so it must go to the same place in the other list.
static_assert(rowsFollowTheKeys(), "kRows must hold every TextKey once, in its order");

// The returned QString does not copy the characters but points at them, and so do its copies. The
// memory behind `text` must therefore outlive all of these strings. That holds for the views in
// kRows, which refer to string literals that live as long as the program's static data. A view of
// a string put together at run time must not be passed here. Changing such a QString is fine: it
// first moves to a copy of its own, and the literal stays untouched.
QString fromTable(QStringView text) {
    // The size counts UTF-16 units, not bytes: the Russian text of `key`, four letters long, has
    // size 4 and takes 8 bytes.
    return QString::fromRawData(text.data(), text.size());
}

// `language` is a pointer to a member of TextRow and picks the column to read, so one body serves
// both languages. The whole table goes in first, and then the two texts with a marker are replaced
// by filled-in ones. That order matters: filled in before the loop, they would be overwritten by
// the raw texts with %1 still in them. The two deployment values have the same type, so the
// compiler does not notice when a caller swaps them; the example site comes first, the support
// contact second.
TextMap build(QStringView TextRow::*language, const QString& maskingExampleSite,
              const QString& supportContact) {
    TextMap texts;
    // Makes room for all rows at once, so that the hash does not have to grow and redistribute its
    // entries several times during the loop. The cast is there because std::size gives an unsigned
    // number and QHash takes a signed one.
    texts.reserve(static_cast<qsizetype>(std::size(kRows)));
    // The order of the rows is lost here, since a QHash keeps none. Code that needs the texts in
    // table order has to walk kRows instead.
    for (const TextRow& row : kRows) {
        // For the second row and the English column this stores "about" under "tabAbout". Neither
        // the key nor the text is copied; both strings point into the table's literals. insert()
        // replaces the value of a key that is already there, without any notice.
        texts.insert(fromTable(row.key), fromTable(row.*language));
    }
    // Filled in by key rather than over every text, so that a `%` elsewhere stays literal.
    const QString masking = LocaleTexts::name(TextKey::trafficMaskingDescr);
    // arg() makes a new string, so from here on this entry owns its characters and does not depend
    // on the lifetime of `maskingExampleSite`. With the site "example.com" the English text reads
    // "to example.com, although you are actually connecting to a VPN". An empty site, the default
    // in LocaleCustom, removes the marker and puts nothing in its place. The loop has already
    // stored this key, so operator[] finds the entry and does not add one. A `%` inside the site
    // stays as it is, because arg() does not search the inserted value and runs only once on this
    // text.
    texts[masking] = texts.value(masking).arg(maskingExampleSite);
    // name() takes the string from the same row that the loop stored it from, so the lookup cannot
    // miss through a misspelt key, and renaming the string in the table needs no change here.
    const QString beta = LocaleTexts::name(TextKey::betaVersionNotificationWindows);
    // In both languages the marker closes the text, so the contact becomes its last words: with
    // the contact "@help" the English text ends in "technical support team - @help". The same
    // value goes into both languages untranslated. arg() replaces every occurrence of the
    // lowest-numbered marker, so a text that named the contact twice with %1 would get it in both
    // places from this one call.
    texts[beta] = texts.value(beta).arg(supportContact);
    // The deployment values are now fixed in the texts. Showing other values takes a newly built
    // map; changing the settings afterwards has no effect on this one.
    return texts;
}

}  // namespace

namespace LocaleTexts {

// Gives the string key of a TextKey, for example "return" for returnButton.
// LocaleCustom::text(TextKey) goes through here on each lookup and then asks the current map for
// the string, so this has to stay cheap: it is one array access and a QString that copies no
// characters. The result can be kept for as long as the program runs, because it points at a
// literal.
QString name(TextKey key) {
    // The index is not checked, so `key` must be a real enumerator; a number cast to TextKey from
    // elsewhere could read outside the table. The cast is the same as in rowsFollowTheKeys(), so
    // the number compared at build time is the one used here.
    return fromTable(kRows[static_cast<std::size_t>(key)].key);
}

// Each call builds a separate map, and LocaleCustom tells the languages apart by the address of
// the map it stores. A second map from here would hold equal texts but would not be accepted by
// changeLocale(), so callers should use the one that LocaleCustom keeps.
TextMap russian(const QString& maskingExampleSite, const QString& supportContact) {
    return build(&TextRow::ru, maskingExampleSite, supportContact);
}

// Has the same keys as the Russian map, because both are filled from all rows of one table. A key
// that is found in one language is therefore found in the other, and switching the language cannot
// turn a known key into an unknown one.
TextMap english(const QString& maskingExampleSite, const QString& supportContact) {
    // A further language would need a column in TextRow, a text in each row and a function like
    // this one that names the column. LocaleCustom would then need a map for it, an entry in
    // _locales, and a branch in both changeLocale() and localeName(), which compare against the
    // two maps by name.
    return build(&TextRow::en, maskingExampleSite, supportContact);
}

}  // namespace LocaleTexts

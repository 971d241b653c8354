#include "core/locale_texts.h"

#include <QStringView>
#include <iterator>

namespace {

// One row per key, both languages side by side, so that the two maps cannot end up with
// different key sets. Kept as UTF-16 so that the maps refer to the texts where they stand
// instead of converting and copying each at start.
struct TextRow {
    QStringView key;
    QStringView ru;
    QStringView en;
};

// `%1` marks the place of a deployment value; only the two keys named in `build` are filled in.
constexpr TextRow kRows[] = {
    // Looked up by the screens of the desktop client.
    {u"tabVPN", u"VPN", u"VPN"},
    {u"tabAbout", u"о нас", u"about"},
    {u"withoutKeyDescription",
     u"Talvo VPN создан для всех поклонников Talvo и замечательных людей.",
     u"This VPN made by talvo for all talvo fans and great people."},
    {u"enterKey", u"введите ключ Talvo VPN", u"enter talvo VPN key"},
    {u"buyNewKey", u"купить новый ключ", u"buy a new key"},
    {u"settingLanguage", u"Язык", u"Language"},
    {u"supportChat", u"Чат поддержки", u"Support chat"},
    {u"telegramChannel", u"Telegram-канал\nс новостями", u"Telegram channel\nwith news"},
    {u"telegramBot", u"Telegram-бот", u"Telegram Bot"},
    {u"controlPanel", u"Панель\nуправления", u"Control Panel"},
    {u"privacy", u"Политика\nконфиденциальности", u"Privacy"},
    {u"termsOfUse", u"Условия\nиспользования", u"Terms of use"},
    {u"keyTitle", u"название ключа", u"key title"},
    {u"key", u"ключ", u"key"},
    {u"pasteKey", u"Вставьте ключ доступа в это поле:", u"Paste access key in this field:"},
    {u"save", u"сохранить", u"save"},
    {u"delete", u"удалить", u"delete"},
    {u"deleteKey?", u"Удалить этот ключ?", u"Delete this key?"},
    {u"notBeUndone", u"Это действие нельзя отменить", u"This action cannot be undone"},
    {u"yesDelete", u"Да, удалить", u"Yes, delete"},
    {u"noDelete", u"Нет, пусть будет", u"No, save it"},
    {u"connect", u"подключиться", u"connect"},
    {u"disconnect", u"отключиться", u"disconnect"},
    {u"notDisconnect", u"не отключаться", u"not disconnect"},
    {u"faq", u"Частые вопросы", u"FAQ"},
    {u"connectMode", u"Режим подключения", u"Connect mode"},
    {u"connectProxyMode", u"Системный прокси", u"System proxy"},
    {u"connectVpnMode", u"VPN", u"VPN"},
    {u"warning", u"Внимание", u"Warning"},
    {u"alienKeyDescr",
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
    {u"riskDataButton", u"Рискнуть своими данными", u"Risk losing your data"},
    {u"buyKey", u"Купить ключ", u"Buy a key"},
    {u"error", u"Ошибка", u"Error"},
    {u"addingKey", u"Добавление ключа", u"Adding a key"},
    {u"qrAddingKeyDescr",
     u"Возьмите телефон с ключом, который хотите передать на устройство. Следите, чтобы QR-код "
     u"на устройстве оставался на экране, пока на нём не появится ключ. Если QR-код случайно "
     u"закрылся, просто откройте его снова и отсканируйте ещё раз.",
     u"Take the phone with the key that you want to transfer to the device. Make sure that the "
     u"QR code on the device stays visible until the key appears on it. If the QR code is "
     u"accidentally closed, simpy reopen it and scan it again."},
    {u"newQrConnectError", u"При добавлении ключа произошла ошибка. Попробуйте ещё раз.",
     u"An error occurred while adding the key. Please try again."},
    {u"byPing", u"по пингу", u"by ping"},
    {u"alphabetically", u"по алфавиту", u"alphabetically"},
    {u"changeConnectedKeyDescr", u"Нельзя изменить или удалить подключённый ключ.",
     u"You cannot change or delete a connected key."},
    {u"update", u"обновить", u"update"},
    {u"updateVPNClient", u"Обновить VPN-клиент", u"Update the VPN client"},
    {u"loading", u"загрузка", u"loading"},
    {u"cancel", u"Отмена", u"Cancel"},
    {u"myVpnKey", u"Мой VPN-ключ", u"My VPN key"},
    {u"enterKeyName", u"Введите название ключа (любое):", u"Enter a key name (any one):"},
    {u"masking(sni)", u"Маскировка трафика", u"Traffic masking"},
    {u"trafficMaskingDescr",
     u"Эта функция нужна для маскировки трафика. Провайдер видит, что вы заходите, например, "
     u"на %1, хотя на самом деле вы подключаетесь к VPN.",
     u"This feature is needed to mask traffic. The provider sees that you log in, for example, "
     u"to %1, although you are actually connecting to a VPN."},
    {u"mask", u"Маска", u"Masked"},
    {u"updateMasks", u"Обновить маски", u"Update masks"},
    {u"notUpdateAccessKey", u"Не удалось обновить ключ доступа", u"Couldn't update access key"},
    {u"continue", u"Продолжить", u"Continue"},
    {u"base64KeyDescr",
     u"Если этот ключ выдала наша техническая поддержка, нажмите «Продолжить».\n\nЕсли введён "
     u"сторонний ключ, не связанный с Talvo VPN, мы не несём ответственности за последствия: "
     u"возможны утечка логов, перехват трафика, нарушение конфиденциальности и передача данных "
     u"третьим лицам.",
     u"If this key was issued by our technical support, click \"Continue\".\n\nIf a third-party "
     u"key is entered that is not associated with Talvo VPN, we are not responsible for the "
     u"consequences: logs may leak, traffic interception, privacy compromise and data transfer "
     u"to third parties."},
    {u"locationDialogWithoutConnection", u"Чтобы посмотреть локации, нажмите «Подключиться»",
     u"To view the locations, click \"Connect\""},
    {u"notChangeSniDialogWithConnection", u"Нельзя изменить маску, пока ключ подключён",
     u"You cannot change the mask when the key is connected"},
    {u"disconnected", u"отключено", u"disconnected"},
    {u"close", u"Закрыть", u"Close"},
    {u"connecting", u"Подключаемся...", u"Connecting..."},
    {u"reconnecting", u"Переключаемся...", u"Reconnecting..."},
    {u"disconnecting", u"Отключаемся...", u"Disconnecting..."},
    {u"receiveBeta", u"Получать", u"Receive"},
    {u"notReceiveBeta", u"Не получать", u"Not receive"},
    {u"betaTesting", u"Бета-тестирование", u"Beta-testing"},
    {u"betaVersionNotificationWindows",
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
    {u"betaVersionReturn",
     u"У вас установлена бета-версия!\n\nЕсли хотите вернуться на стабильную версию, нажмите "
     u"«Вернуться».",
     u"You have the beta version installed!\n\nIf you want to return to the stable version, "
     u"please click the \"Return\"."},
    {u"return", u"Вернуться", u"Return"},
    {u"isForbiddenVersionDescr",
     u"В вашей текущей версии есть критические уязвимости, и ею больше нельзя пользоваться."
     u"\n\nПожалуйста, обновитесь до новой стабильной версии.",
     u"Your current version has critical vulnerabilities and cannot be used anymore.\n\nPlease "
     u"upgrade to the new stable version."},
    {u"serversNotAvailable", u"серверы недоступны", u"servers are not available"},

    // Kept so that both languages carry the service's whole text set, including texts of its
    // other platforms; no desktop screen looks them up.
    {u"emailUs", u"Написать нам на почту", u"Email us"},
    {u"addKey", u"Добавить ключ", u"Add key"},
    {u"keySettings", u"Настройки ключа", u"Key settings"},
    {u"disconnectBeforeChange", u"Отключитесь, прежде чем вносить изменения",
     u"Disconnect before making changes"},
    {u"reconnect", u"переподключиться", u"reconnect"},
    {u"aboutText", u"Talvo VPN защищает ваше соединение и маскирует трафик.",
     u"Talvo VPN keeps your connection private and your traffic masked."},
    {u"alreadyExistKeyName", u"Ключ с таким названием уже существует",
     u"A key with this name already exists"},
    {u"forceStrictModeDescr", u"Строгий режим направляет весь трафик только через VPN.",
     u"Strict mode sends all traffic through the VPN only."},
    {u"wait", u"Подождите...", u"Please wait..."},
    {u"cancelConnection", u"Отменить подключение", u"Cancel connection"},
    {u"advancedMode", u"Расширенный режим", u"Advanced mode"},
    {u"autorun", u"Автозапуск", u"Launch at startup"},
    {u"on", u"Вкл.", u"On"},
    {u"off", u"Выкл.", u"Off"},
    {u"setQrConnectError", u"Не удалось передать ключ. Попробуйте ещё раз.",
     u"Couldn't send the key. Please try again."},
    {u"scanError", u"Не удалось отсканировать QR-код", u"Couldn't scan the QR code"},
    {u"shareKey", u"Поделиться ключом", u"Share key"},
    {u"shareKeyDescr",
     u"Отсканируйте этот QR-код на другом устройстве, чтобы добавить на него ключ.",
     u"Scan this QR code on another device to add the key to it."},
    {u"newVersion", u"Новая версия", u"New version"},
    {u"newVersionDescrWin",
     u"Доступна новая версия Talvo VPN. Скачайте её, чтобы приложение работало правильно.",
     u"A new version of Talvo VPN is available. Download it to keep the app working properly."},
    {u"newVersionDescrWinIsMS",
     u"Доступна новая версия Talvo VPN. Обновите её через Microsoft Store.",
     u"A new version of Talvo VPN is available. Update it from the Microsoft Store."},
    {u"newVersionDescrAndroid", u"Доступна новая версия Talvo VPN. Скачайте её с нашего сайта.",
     u"A new version of Talvo VPN is available. Download it from our website."},
    {u"newVersionDescrAndroidIsPM",
     u"Доступна новая версия Talvo VPN. Обновите её через Google Play.",
     u"A new version of Talvo VPN is available. Update it from Google Play."},
    {u"download", u"Скачать", u"Download"},
    {u"fromSite", u"С сайта", u"From the website"},
    {u"fromMicrosoftStore", u"Из Microsoft Store", u"From the Microsoft Store"},
    {u"updateLocations", u"Обновить локации", u"Update locations"},
    {u"status402", u"Срок действия подписки истёк. Продлите её, чтобы и дальше пользоваться VPN.",
     u"Your subscription has expired. Renew it to keep using the VPN."},
    {u"renew", u"Продлить", u"Renew"},
    {u"status400", u"Ключ недействителен или был удалён.",
     u"The key is invalid or has been deleted."},
    {u"status425", u"Ключ ещё не активирован. Попробуйте позже.",
     u"The key is not active yet. Please try again later."},
    {u"checkConnection", u"Проверьте подключение к интернету", u"Check your internet connection"},
    {u"subscriptionRenewal", u"Продление подписки", u"Subscription renewal"},
    {u"subscriptionRenewalDescr1", u"Продлить подписку можно", u"You can renew your subscription"},
    {u"toWebsite", u"на сайте", u"on the website"},
    {u"inBot", u"в Telegram-боте", u"in the Telegram bot"},
    {u"subscriptionRenewalDescr2", u"После оплаты ключ продолжит работать без изменений.",
     u"After payment the key will keep working without any changes."},
    {u"batteryOptimization", u"Оптимизация батареи", u"Battery optimization"},
    {u"batteryOptimizationDescr",
     u"Оптимизация батареи может останавливать VPN в фоне. Отключите её для Talvo VPN, чтобы "
     u"соединение было стабильным.",
     u"Battery optimization may stop the VPN in the background. Disable it for Talvo VPN to keep "
     u"the connection stable."},
    {u"disableOptimizationBtn", u"Отключить оптимизацию", u"Disable optimization"},
    {u"leaveItAsItIs", u"Оставить как есть", u"Leave it as it is"},
    {u"state", u"Состояние", u"State"},
    {u"tryAgain", u"Попробовать ещё раз", u"Try again"},
    {u"disabled", u"Выключено", u"Disabled"},
    {u"enabled", u"Включено", u"Enabled"},
    {u"disable", u"Отключить", u"Disable"},
    {u"goToSettings", u"Перейти в настройки", u"Go to settings"},
    {u"enableOprimizationDescr",
     u"Чтобы снова включить оптимизацию батареи, откройте системные настройки.",
     u"To turn battery optimization back on, open the system settings."},
    {u"notGetOptimizationStatus", u"Не удалось получить статус оптимизации батареи",
     u"Couldn't get the battery optimization status"},
    {u"hiddingDns", u"Скрытие DNS", u"Hiding DNS"},
    {u"change", u"Изменить маску", u"Change mask"},
    {u"autoSniDescr", u"Маска выбирается автоматически из тех, что работают в вашей сети.",
     u"The mask is chosen automatically from the masks that work on your network."},
    {u"autoselectMask", u"Автовыбор маски", u"Choose the mask automatically"},
    {u"nowChecking", u"Проверяем...", u"Checking..."},
    {u"autoSniError", u"Не удалось автоматически подобрать рабочую маску. Выберите её вручную.",
     u"Couldn't pick a working mask automatically. Choose one manually."},
    {u"postNotificationsPermissionRationale",
     u"Разрешите уведомления, чтобы приложение могло показывать состояние подключения.",
     u"Allow notifications so that the app can show the connection status."},
    {u"PostNotificationsPermissionRequirement",
     u"Для показа состояния подключения нужны уведомления. Разрешите их в системных настройках.",
     u"Notifications are required to show the connection status. Allow them in the system "
     u"settings."},
    {u"outlineIsNotSupported", u"Ключи этого формата не поддерживаются",
     u"Keys of this format are not supported"},
    {u"settings", u"Настройки", u"Settings"},
    {u"refreshQR", u"Обновить QR-код", u"Refresh QR code"},
    {u"scanWithPhoneToAddKey", u"Отсканируйте телефоном, чтобы добавить ключ",
     u"Scan with your phone to add the key"},
    {u"enterKeyTV", u"Ввод ключа на телевизоре", u"Enter the key on your TV"},
    {u"methodQR", u"Через QR-код", u"Via QR code"},
    {u"enterYourKeyTV", u"Введите свой ключ", u"Enter your key"},
    {u"useSmartTV", u"Используйте Talvo VPN на Smart TV", u"Use Talvo VPN on your Smart TV"},
    {u"qrCodeCreationFailed", u"Не удалось создать QR-код", u"Couldn't create a QR code"},
    {u"connectionError", u"Ошибка подключения", u"Connection error"},
    {u"requestError", u"Ошибка запроса", u"Request error"},
    {u"obtainKeyFailed", u"Не удалось получить ключ", u"Couldn't get the key"},
    {u"incorrectResponseFormat", u"Сервер прислал ответ в неожиданном формате",
     u"The server sent a response in an unexpected format"},
    {u"contactSupport", u"Написать в поддержку", u"Contact support"},
    {u"invalidKey", u"Неверный ключ", u"Invalid key"},
    {u"incorrectServiceStateDescr",
     u"Служба VPN находится в неожиданном состоянии. Перезапустите приложение.",
     u"The VPN service is in an unexpected state. Please restart the app."},
    {u"refreshKeyWithConnectDescr", u"Чтобы обновить ключ, отключитесь.",
     u"Disconnect to update the key."},
    {u"betaVersionReturnAndroidApkVersion",
     u"У вас установлена бета-версия. Чтобы вернуться на стабильную версию, скачайте её с "
     u"нашего сайта и установите поверх бета-версии.",
     u"You have the beta version installed. To return to the stable version, download it from "
     u"our website and install it over the beta."},
    {u"betaTestAndroidGPVersionDescr",
     u"Чтобы получать бета-версии, присоединитесь к бета-тестированию на странице приложения в "
     u"Google Play.",
     u"To receive beta versions, join beta testing on the app's Google Play page."},
    {u"information", u"Информация", u"Information"},

    // Names that picture-only buttons report to screen readers (the close button uses
    // `close`, the header buttons `settings` and `addKey`, the key card `keySettings` and
    // `change`).
    {u"sort", u"Сортировка", u"Sort"},
    {u"refresh", u"Обновить", u"Refresh"},
    {u"location", u"Локация", u"Location"},
    {u"maskHelp", u"Что такое маска?", u"What is a mask?"},
    {u"paste", u"Вставить", u"Paste"},
    {u"qrCode", u"QR-код", u"QR code"},

    // What the location picker's rows report to screen readers: "Automatic, Finland",
    // "Finland, 41 ms", and the state of a delay that shows no number.
    {u"automatic", u"Автоматически", u"Automatic"},
    {u"milliseconds", u"мс", u"ms"},
    {u"pingMeasuring", u"задержка измеряется", u"measuring the delay"},
    {u"pingUnreachable", u"сервер не отвечает", u"the server does not answer"},

    // The QR screen after a declined foreign key: the code is spent, a new one is a press away.
    {u"qrCodeSpent",
     u"Вы отказались от этого ключа, и QR-код больше не действует. Чтобы передать другой ключ, "
     u"получите новый QR-код.",
     u"You declined this key, and the QR code is no longer valid. To send another key, get a "
     u"new QR code."},
    {u"newQrCode", u"новый QR-код", u"new QR code"},
};

QString fromTable(QStringView text) {
    return QString::fromRawData(text.data(), text.size());
}

TextMap build(QStringView TextRow::*language, const QString& maskingExampleSite,
              const QString& supportContact) {
    TextMap texts;
    texts.reserve(static_cast<qsizetype>(std::size(kRows)));
    for (const TextRow& row : kRows) {
        texts.insert(fromTable(row.key), fromTable(row.*language));
    }
    // Filled in by key rather than over every text, so that a `%` elsewhere stays literal.
    const QString masking = QStringLiteral("trafficMaskingDescr");
    texts[masking] = texts.value(masking).arg(maskingExampleSite);
    const QString beta = QStringLiteral("betaVersionNotificationWindows");
    texts[beta] = texts.value(beta).arg(supportContact);
    return texts;
}

}  // namespace

namespace LocaleTexts {

TextMap russian(const QString& maskingExampleSite, const QString& supportContact) {
    return build(&TextRow::ru, maskingExampleSite, supportContact);
}

TextMap english(const QString& maskingExampleSite, const QString& supportContact) {
    return build(&TextRow::en, maskingExampleSite, supportContact);
}

}  // namespace LocaleTexts

#include "core/locale_texts.h"

#include <iterator>

namespace {

// One row per key, both languages side by side, so that the two maps cannot end up with
// different key sets. The texts are UTF-8.
struct TextRow {
    const char* key;
    const char* ru;
    const char* en;
};

// `%1` marks the place of a deployment value; only the two keys named in `build` are filled in.
constexpr TextRow kRows[] = {
    // Looked up by the screens of the desktop client.
    {"tabVPN", "VPN", "VPN"},
    {"tabAbout", "о нас", "about"},
    {"withoutKeyDescription", "Talvo VPN создан для всех поклонников Talvo и замечательных людей.",
     "This VPN made by talvo for all talvo fans and great people."},
    {"enterKey", "введите ключ Talvo VPN", "enter talvo VPN key"},
    {"buyNewKey", "купить новый ключ", "buy a new key"},
    {"settingLanguage", "Язык", "Language"},
    {"supportChat", "Чат поддержки", "Support chat"},
    {"telegramChannel", "Telegram-канал\nс новостями", "Telegram channel\nwith news"},
    {"telegramBot", "Telegram-бот", "Telegram Bot"},
    {"controlPanel", "Панель\nуправления", "Control Panel"},
    {"privacy", "Политика\nконфиденциальности", "Privacy"},
    {"termsOfUse", "Условия\nиспользования", "Terms of use"},
    {"keyTitle", "название ключа", "key title"},
    {"key", "ключ", "key"},
    {"pasteKey", "Вставьте ключ доступа в это поле:", "Paste access key in this field:"},
    {"save", "сохранить", "save"},
    {"delete", "удалить", "delete"},
    {"deleteKey?", "Удалить этот ключ?", "Delete this key?"},
    {"notBeUndone", "Это действие нельзя отменить", "This action cannot be undone"},
    {"yesDelete", "Да, удалить", "Yes, delete"},
    {"noDelete", "Нет, пусть будет", "No, save it"},
    {"connect", "подключиться", "connect"},
    {"disconnect", "отключиться", "disconnect"},
    {"notDisconnect", "не отключаться", "not disconnect"},
    {"faq", "Частые вопросы", "FAQ"},
    {"connectMode", "Режим подключения", "Connect mode"},
    {"connectProxyMode", "Системный прокси", "System proxy"},
    {"connectVpnMode", "VPN", "VPN"},
    {"warning", "Внимание", "Warning"},
    {"alienKeyDescr",
     "Введён посторонний ключ, не принадлежащий Talvo VPN. Его использование может поставить "
     "под угрозу безопасность ваших данных.\n\nМы не несём ответственности за последствия "
     "использования сторонних ключей. Это может привести к утечке логов, перехвату трафика, "
     "утечке данных и их раскрытию третьим лицам.\n\nИспользуйте только официальные ключи "
     "Talvo VPN.",
     "An unauthorized key has been entered that does not belong to Talvo VPN. Using it may "
     "compromise the security of your data.\n\nWe are not responsible for any consequences "
     "associated with the use of third-party keys. This may lead to log leaks, traffic "
     "interception, data breaches, and exposure to third parties.\n\nUse only official keys "
     "from Talvo VPN."},
    {"riskDataButton", "Рискнуть своими данными", "Risk losing your data"},
    {"buyKey", "Купить ключ", "Buy a key"},
    {"error", "Ошибка", "Error"},
    {"addingKey", "Добавление ключа", "Adding a key"},
    {"qrAddingKeyDescr",
     "Возьмите телефон с ключом, который хотите передать на устройство. Следите, чтобы QR-код "
     "на устройстве оставался на экране, пока на нём не появится ключ. Если QR-код случайно "
     "закрылся, просто откройте его снова и отсканируйте ещё раз.",
     "Take the phone with the key that you want to transfer to the device. Make sure that the "
     "QR code on the device stays visible until the key appears on it. If the QR code is "
     "accidentally closed, simpy reopen it and scan it again."},
    {"newQrConnectError", "При добавлении ключа произошла ошибка. Попробуйте ещё раз.",
     "An error occurred while adding the key. Please try again."},
    {"byPing", "по пингу", "by ping"},
    {"alphabetically", "по алфавиту", "alphabetically"},
    {"changeConnectedKeyDescr", "Нельзя изменить или удалить подключённый ключ.",
     "You cannot change or delete a connected key."},
    {"update", "обновить", "update"},
    {"updateVPNClient", "Обновить VPN-клиент", "Update the VPN client"},
    {"loading", "загрузка", "loading"},
    {"cancel", "Отмена", "Cancel"},
    {"myVpnKey", "Мой VPN-ключ", "My VPN key"},
    {"enterKeyName", "Введите название ключа (любое):", "Enter a key name (any one):"},
    {"masking(sni)", "Маскировка трафика", "Traffic masking"},
    {"trafficMaskingDescr",
     "Эта функция нужна для маскировки трафика. Провайдер видит, что вы заходите, например, "
     "на %1, хотя на самом деле вы подключаетесь к VPN.",
     "This feature is needed to mask traffic. The provider sees that you log in, for example, "
     "to %1, although you are actually connecting to a VPN."},
    {"mask", "Маска", "Masked"},
    {"updateMasks", "Обновить маски", "Update masks"},
    {"notUpdateAccessKey", "Не удалось обновить ключ доступа", "Couldn't update access key"},
    {"continue", "Продолжить", "Continue"},
    {"base64KeyDescr",
     "Если этот ключ выдала наша техническая поддержка, нажмите «Продолжить».\n\nЕсли введён "
     "сторонний ключ, не связанный с Talvo VPN, мы не несём ответственности за последствия: "
     "возможны утечка логов, перехват трафика, нарушение конфиденциальности и передача данных "
     "третьим лицам.",
     "If this key was issued by our technical support, click \"Continue\".\n\nIf a third-party "
     "key is entered that is not associated with Talvo VPN, we are not responsible for the "
     "consequences: logs may leak, traffic interception, privacy compromise and data transfer "
     "to third parties."},
    {"locationDialogWithoutConnection", "Чтобы посмотреть локации, нажмите «Подключиться»",
     "To view the locations, click \"Connect\""},
    {"notChangeSniDialogWithConnection", "Нельзя изменить маску, пока ключ подключён",
     "You cannot change the mask when the key is connected"},
    {"disconnected", "отключено", "disconnected"},
    {"close", "Закрыть", "Close"},
    {"connecting", "Подключаемся...", "Connecting..."},
    {"reconnecting", "Переключаемся...", "Reconnecting..."},
    {"disconnecting", "Отключаемся...", "Disconnecting..."},
    {"receiveBeta", "Получать", "Receive"},
    {"notReceiveBeta", "Не получать", "Not receive"},
    {"betaTesting", "Бета-тестирование", "Beta-testing"},
    {"betaVersionNotificationWindows",
     "Вы подписались на бета-тестирование, и теперь вам предлагается бета-версия.\n\nОна "
     "нестабильна и может содержать ошибки.\n\nЕсли вы больше не хотите получать бета-версии, "
     "отпишитесь от них в настройках приложения.\n\nЕсли вы установите эту бета-версию, "
     "вернуться на стабильную версию можно в настройках приложения.\n\nЕсли вы найдёте ошибки, "
     "пожалуйста, сообщите о них нашей технической поддержке — %1",
     "You have subscribed to beta testing and now you are offered the beta version.\n\nIt is "
     "not stable and may contain errors.\n\nIf you don't want to receive the beta versions "
     "anymore, please unsubscribe from them in the app settings.\n\nIf you install this beta "
     "version, you can switch back to the stable version in the application settings.\n\nIf "
     "you find any errors, please send information about them to our technical support team - "
     "%1"},
    {"betaVersionReturn",
     "У вас установлена бета-версия!\n\nЕсли хотите вернуться на стабильную версию, нажмите "
     "«Вернуться».",
     "You have the beta version installed!\n\nIf you want to return to the stable version, "
     "please click the \"Return\"."},
    {"return", "Вернуться", "Return"},
    {"isForbiddenVersionDescr",
     "В вашей текущей версии есть критические уязвимости, и ею больше нельзя пользоваться."
     "\n\nПожалуйста, обновитесь до новой стабильной версии.",
     "Your current version has critical vulnerabilities and cannot be used anymore.\n\nPlease "
     "upgrade to the new stable version."},
    {"serversNotAvailable", "серверы недоступны", "servers are not available"},

    // Kept so that both languages carry the service's whole text set, including texts of its
    // other platforms; no desktop screen looks them up.
    {"emailUs", "Написать нам на почту", "Email us"},
    {"addKey", "Добавить ключ", "Add key"},
    {"keySettings", "Настройки ключа", "Key settings"},
    {"disconnectBeforeChange", "Отключитесь, прежде чем вносить изменения",
     "Disconnect before making changes"},
    {"reconnect", "переподключиться", "reconnect"},
    {"aboutText", "Talvo VPN защищает ваше соединение и маскирует трафик.",
     "Talvo VPN keeps your connection private and your traffic masked."},
    {"alreadyExistKeyName", "Ключ с таким названием уже существует",
     "A key with this name already exists"},
    {"forceStrictModeDescr", "Строгий режим направляет весь трафик только через VPN.",
     "Strict mode sends all traffic through the VPN only."},
    {"wait", "Подождите...", "Please wait..."},
    {"cancelConnection", "Отменить подключение", "Cancel connection"},
    {"advancedMode", "Расширенный режим", "Advanced mode"},
    {"autorun", "Автозапуск", "Launch at startup"},
    {"on", "Вкл.", "On"},
    {"off", "Выкл.", "Off"},
    {"setQrConnectError", "Не удалось передать ключ. Попробуйте ещё раз.",
     "Couldn't send the key. Please try again."},
    {"scanError", "Не удалось отсканировать QR-код", "Couldn't scan the QR code"},
    {"shareKey", "Поделиться ключом", "Share key"},
    {"shareKeyDescr", "Отсканируйте этот QR-код на другом устройстве, чтобы добавить на него ключ.",
     "Scan this QR code on another device to add the key to it."},
    {"newVersion", "Новая версия", "New version"},
    {"newVersionDescrWin",
     "Доступна новая версия Talvo VPN. Скачайте её, чтобы приложение работало правильно.",
     "A new version of Talvo VPN is available. Download it to keep the app working properly."},
    {"newVersionDescrWinIsMS",
     "Доступна новая версия Talvo VPN. Обновите её через Microsoft Store.",
     "A new version of Talvo VPN is available. Update it from the Microsoft Store."},
    {"newVersionDescrAndroid", "Доступна новая версия Talvo VPN. Скачайте её с нашего сайта.",
     "A new version of Talvo VPN is available. Download it from our website."},
    {"newVersionDescrAndroidIsPM",
     "Доступна новая версия Talvo VPN. Обновите её через Google Play.",
     "A new version of Talvo VPN is available. Update it from Google Play."},
    {"download", "Скачать", "Download"},
    {"fromSite", "С сайта", "From the website"},
    {"fromMicrosoftStore", "Из Microsoft Store", "From the Microsoft Store"},
    {"updateLocations", "Обновить локации", "Update locations"},
    {"status402", "Срок действия подписки истёк. Продлите её, чтобы и дальше пользоваться VPN.",
     "Your subscription has expired. Renew it to keep using the VPN."},
    {"renew", "Продлить", "Renew"},
    {"status400", "Ключ недействителен или был удалён.", "The key is invalid or has been deleted."},
    {"status425", "Ключ ещё не активирован. Попробуйте позже.",
     "The key is not active yet. Please try again later."},
    {"checkConnection", "Проверьте подключение к интернету", "Check your internet connection"},
    {"subscriptionRenewal", "Продление подписки", "Subscription renewal"},
    {"subscriptionRenewalDescr1", "Продлить подписку можно", "You can renew your subscription"},
    {"toWebsite", "на сайте", "on the website"},
    {"inBot", "в Telegram-боте", "in the Telegram bot"},
    {"subscriptionRenewalDescr2", "После оплаты ключ продолжит работать без изменений.",
     "After payment the key will keep working without any changes."},
    {"batteryOptimization", "Оптимизация батареи", "Battery optimization"},
    {"batteryOptimizationDescr",
     "Оптимизация батареи может останавливать VPN в фоне. Отключите её для Talvo VPN, чтобы "
     "соединение было стабильным.",
     "Battery optimization may stop the VPN in the background. Disable it for Talvo VPN to keep "
     "the connection stable."},
    {"disableOptimizationBtn", "Отключить оптимизацию", "Disable optimization"},
    {"leaveItAsItIs", "Оставить как есть", "Leave it as it is"},
    {"state", "Состояние", "State"},
    {"tryAgain", "Попробовать ещё раз", "Try again"},
    {"disabled", "Выключено", "Disabled"},
    {"enabled", "Включено", "Enabled"},
    {"disable", "Отключить", "Disable"},
    {"goToSettings", "Перейти в настройки", "Go to settings"},
    {"enableOprimizationDescr",
     "Чтобы снова включить оптимизацию батареи, откройте системные настройки.",
     "To turn battery optimization back on, open the system settings."},
    {"notGetOptimizationStatus", "Не удалось получить статус оптимизации батареи",
     "Couldn't get the battery optimization status"},
    {"hiddingDns", "Скрытие DNS", "Hiding DNS"},
    {"change", "Изменить маску", "Change mask"},
    {"autoSniDescr", "Маска выбирается автоматически из тех, что работают в вашей сети.",
     "The mask is chosen automatically from the masks that work on your network."},
    {"autoselectMask", "Автовыбор маски", "Choose the mask automatically"},
    {"nowChecking", "Проверяем...", "Checking..."},
    {"autoSniError", "Не удалось автоматически подобрать рабочую маску. Выберите её вручную.",
     "Couldn't pick a working mask automatically. Choose one manually."},
    {"postNotificationsPermissionRationale",
     "Разрешите уведомления, чтобы приложение могло показывать состояние подключения.",
     "Allow notifications so that the app can show the connection status."},
    {"PostNotificationsPermissionRequirement",
     "Для показа состояния подключения нужны уведомления. Разрешите их в системных настройках.",
     "Notifications are required to show the connection status. Allow them in the system "
     "settings."},
    {"outlineIsNotSupported", "Ключи этого формата не поддерживаются",
     "Keys of this format are not supported"},
    {"settings", "Настройки", "Settings"},
    {"refreshQR", "Обновить QR-код", "Refresh QR code"},
    {"scanWithPhoneToAddKey", "Отсканируйте телефоном, чтобы добавить ключ",
     "Scan with your phone to add the key"},
    {"enterKeyTV", "Ввод ключа на телевизоре", "Enter the key on your TV"},
    {"methodQR", "Через QR-код", "Via QR code"},
    {"enterYourKeyTV", "Введите свой ключ", "Enter your key"},
    {"useSmartTV", "Используйте Talvo VPN на Smart TV", "Use Talvo VPN on your Smart TV"},
    {"qrCodeCreationFailed", "Не удалось создать QR-код", "Couldn't create a QR code"},
    {"connectionError", "Ошибка подключения", "Connection error"},
    {"requestError", "Ошибка запроса", "Request error"},
    {"obtainKeyFailed", "Не удалось получить ключ", "Couldn't get the key"},
    {"incorrectResponseFormat", "Сервер прислал ответ в неожиданном формате",
     "The server sent a response in an unexpected format"},
    {"contactSupport", "Написать в поддержку", "Contact support"},
    {"invalidKey", "Неверный ключ", "Invalid key"},
    {"incorrectServiceStateDescr",
     "Служба VPN находится в неожиданном состоянии. Перезапустите приложение.",
     "The VPN service is in an unexpected state. Please restart the app."},
    {"refreshKeyWithConnectDescr", "Чтобы обновить ключ, отключитесь.",
     "Disconnect to update the key."},
    {"betaVersionReturnAndroidApkVersion",
     "У вас установлена бета-версия. Чтобы вернуться на стабильную версию, скачайте её с "
     "нашего сайта и установите поверх бета-версии.",
     "You have the beta version installed. To return to the stable version, download it from "
     "our website and install it over the beta."},
    {"betaTestAndroidGPVersionDescr",
     "Чтобы получать бета-версии, присоединитесь к бета-тестированию на странице приложения в "
     "Google Play.",
     "To receive beta versions, join beta testing on the app's Google Play page."},
    {"information", "Информация", "Information"},

    // Names that picture-only buttons report to screen readers (the close button uses
    // `close`, the header buttons `settings` and `addKey`, the key card `keySettings` and
    // `change`).
    {"sort", "Сортировка", "Sort"},
    {"refresh", "Обновить", "Refresh"},
    {"location", "Локация", "Location"},
    {"maskHelp", "Что такое маска?", "What is a mask?"},
    {"paste", "Вставить", "Paste"},
    {"qrCode", "QR-код", "QR code"},

    // What the location picker's rows report to screen readers: "Automatic, Finland",
    // "Finland, 41 ms", and the state of a delay that shows no number.
    {"automatic", "Автоматически", "Automatic"},
    {"milliseconds", "мс", "ms"},
    {"pingMeasuring", "задержка измеряется", "measuring the delay"},
    {"pingUnreachable", "сервер не отвечает", "the server does not answer"},
};

TextMap build(const char* TextRow::*language, const QString& maskingExampleSite,
              const QString& supportContact) {
    TextMap texts;
    texts.reserve(static_cast<qsizetype>(std::size(kRows)));
    for (const TextRow& row : kRows) {
        texts.insert(QString::fromLatin1(row.key), QString::fromUtf8(row.*language));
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

#pragma once

class QUrl;

// Only web pages (http and https) go to the desktop: a deployment address that names a file,
// a script (javascript:, data:) or another program's scheme would otherwise be opened by
// whatever the desktop has for it.
bool isWebPage(const QUrl& page);

// Hands `page` to the desktop's browser when it is a web page and says whether it did. Nothing
// waits for the browser, and its failure is not reported.
bool openWebPage(const QUrl& page);

.pragma library

// Qt's message types, as the log window receives them.
var QtDebugMsg = 0;
var QtInfoMsg = 4;
var QtWarningMsg = 1;
var QtCriticalMsg = 2;
var QtFatalMsg = 3;
var QtSystemMsg = QtCriticalMsg;

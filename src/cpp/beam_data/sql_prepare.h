#pragma once
// A checked prepare: a statement that does not prepare is logged with its
// real cause after `label` (as "Class::Method error:"), where running the unprepared query
// would only say "Parameter count mismatch". A query on no open connection
// (the file could not be opened) says so instead of the driver's text.
// Any thread; the caller holds the database lock, as for every statement.
#include <QSqlQuery>
#include <QString>

bool PrepareOrLog(QSqlQuery &query, const QString &statement, const char *label);

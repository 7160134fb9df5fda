// Translation definitions: pairs given in the script, read from files or from SQL.
#pragma once

#include "QelINIParse.h"

int QelImport_AddTranslation(QelINIParse& ini, int count, char** tokens);
int QelImport_AddTranslation2(QelINIParse& ini, int count, char** tokens);
int QelImport_AddTranslationFromFile(QelINIParse& ini, int count, char** tokens);
int QelImport_AddTranslation2FromFile(QelINIParse& ini, int count, char** tokens);
int QelImport_AddTranslationFromSql(QelINIParse& ini, int count, char** tokens);

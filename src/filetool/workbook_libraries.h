// libzip and libxlsxwriter, loaded when a workbook is first read or written: Debian has them as
// shared libraries only, and loading them (and the crypto library they need) at every start
// would make each CSV export and import several times slower to start.
#pragma once

#include <xlsxwriter.h>
#include <zip.h>

#include <string>

// The libzip calls the reader makes, named as in zip.h without the "zip_" prefix.
struct ZipLibrary {
    decltype(&zip_source_buffer_create) source_buffer_create;
    decltype(&zip_source_free) source_free;
    decltype(&zip_open_from_source) open_from_source;
    decltype(&zip_discard) discard;
    decltype(&zip_error_init) error_init;
    decltype(&zip_error_fini) error_fini;
    decltype(&zip_error_strerror) error_strerror;
    decltype(&zip_strerror) strerror;
    decltype(&zip_name_locate) name_locate;
    decltype(&zip_fopen_index) fopen_index;
    decltype(&zip_fread) fread;
    decltype(&zip_fclose) fclose;
    decltype(&zip_file_strerror) file_strerror;
};

// The libxlsxwriter calls the writer makes.
struct XlsxWriterLibrary {
    decltype(&workbook_new_opt) new_workbook;
    decltype(&workbook_add_worksheet) add_worksheet;
    decltype(&workbook_add_format) add_format;
    decltype(&workbook_close) close_workbook;
    decltype(&format_set_bold) set_bold;
    decltype(&worksheet_write_number) write_number;
    decltype(&worksheet_write_string) write_string;
    decltype(&worksheet_set_column) set_column;
    decltype(&worksheet_freeze_panes) freeze_panes;
    decltype(&lxw_strerror) error_text;
};

// The library, loaded on the first call; null, with the loader's reason in `failure`, when it is
// not installed or lacks a call.
const ZipLibrary* zipLibrary(std::string& failure);
const XlsxWriterLibrary* xlsxWriterLibrary(std::string& failure);

/*
 * Finds the libzip and libxlsxwriter calls at run time and hands them out as tables of typed
 * function pointers. The first request for a library opens it and looks up its calls by name; the
 * outcome, good or bad, is kept in statics and answers later requests. A table is given out only
 * when all of its lookups succeeded, so a caller tests the returned pointer and not the members.
 */
#include "filetool/workbook_libraries.h"

#include <dlfcn.h>

namespace {

// The sonames of Debian's libzip4 and libxlsxwriter4.
constexpr const char* kZipSoname = "libzip.so.4";
constexpr const char* kXlsxWriterSoname = "libxlsxwriter.so.4";

// `failure` is a reference to the caller's string, which is how the const bind can still write to
// it.
struct Loader {
    void* handle;
    std::string& failure;

    // The pointer type is deduced from the table's member, while the symbol is found by the string
    // alone. The compiler cannot check that the two belong together, so a name paired with the
    // wrong member would be called with the wrong signature.
    template <typename Function>
    bool bind(const char* name, Function& function) const {
        void* symbol = dlsym(handle, name);
        if (symbol == nullptr) {
            failure = std::string(name) + " is missing from the library";
            return false;
        }
        function = reinterpret_cast<Function>(symbol);
        return true;
    }
};

// Opens the library; null with dlerror's words in `failure` when it cannot.
void* openLibrary(const char* soname, std::string& failure) {
    // RTLD_NOW makes unresolved functions fail here, where they can be reported, instead of at a
    // later call; RTLD_LOCAL keeps the library's symbols from serving libraries loaded afterwards.
    void* handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = dlerror();
        failure = std::string("cannot load ") + soname + ": " + (reason != nullptr ? reason : "");
    }
    return handle;
}

bool loadZip(ZipLibrary& zip, std::string& failure) {
    // A failed open leaves its words in `failure`, and the null handle then stops the chain before
    // a bind could overwrite them.
    const Loader loader{openLibrary(kZipSoname, failure), failure};
    return loader.handle != nullptr &&
           loader.bind("zip_source_buffer_create", zip.source_buffer_create) &&
           loader.bind("zip_source_free", zip.source_free) &&
           loader.bind("zip_open_from_source", zip.open_from_source) &&
           loader.bind("zip_discard", zip.discard) &&
           loader.bind("zip_error_init", zip.error_init) &&
           loader.bind("zip_error_fini", zip.error_fini) &&
           loader.bind("zip_error_strerror", zip.error_strerror) &&
           loader.bind("zip_strerror", zip.strerror) &&
           loader.bind("zip_name_locate", zip.name_locate) &&
           loader.bind("zip_fopen_index", zip.fopen_index) && loader.bind("zip_fread", zip.fread) &&
           loader.bind("zip_fclose", zip.fclose) &&
           loader.bind("zip_file_strerror", zip.file_strerror);
}

bool loadXlsxWriter(XlsxWriterLibrary& xlsx, std::string& failure) {
    const Loader loader{openLibrary(kXlsxWriterSoname, failure), failure};
    return loader.handle != nullptr && loader.bind("workbook_new_opt", xlsx.new_workbook) &&
           loader.bind("workbook_add_worksheet", xlsx.add_worksheet) &&
           loader.bind("workbook_add_format", xlsx.add_format) &&
           loader.bind("workbook_close", xlsx.close_workbook) &&
           loader.bind("format_set_bold", xlsx.set_bold) &&
           loader.bind("worksheet_write_number", xlsx.write_number) &&
           loader.bind("worksheet_write_string", xlsx.write_string) &&
           loader.bind("worksheet_set_column", xlsx.set_column) &&
           loader.bind("worksheet_freeze_panes", xlsx.freeze_panes) &&
           loader.bind("lxw_strerror", xlsx.error_text);
}

// Loads once; the library stays loaded until the program ends.
template <typename Library>
const Library* loadOnce(bool (*load)(Library&, std::string&), std::string& failure) {
    // These statics exist once per Library type, so `load` counts only on the first call for that
    // type. A failed load is not tried again: later calls get the same words. `loaded` comes last
    // because its initializer fills the other two.
    static Library library{};
    static std::string loadFailure;
    static const bool loaded = load(library, loadFailure);
    if (!loaded) failure = loadFailure;
    return loaded ? &library : nullptr;
}

}  // namespace

const ZipLibrary* zipLibrary(std::string& failure) { return loadOnce(loadZip, failure); }

const XlsxWriterLibrary* xlsxWriterLibrary(std::string& failure) {
    return loadOnce(loadXlsxWriter, failure);
}

// The parts are written as text and packed by libzip into an archive in memory.
#include "workbook/ods_write.h"

#include <zip.h>

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string_view>
#include <utility>

#include "workbook/ods_read.h"
#include "workbook/xlsx_archive.h"

namespace {

// Has to stay equal to the type that isOpenDocumentSpreadsheet compares with, or odsWorkbook
// refuses its own result.
constexpr const char* kMimetype = "application/vnd.oasis.opendocument.spreadsheet";
constexpr const char* kSheetName = "students";
constexpr const char* kHeaderStyle = "header";
// A column's width is its characters times this plus the margin: 10 characters give 10 * 0.22 +
// 0.5, written as "2.70cm".
constexpr double kCentimetresPerCharacter = 0.22;
constexpr double kColumnMarginCentimetres = 0.5;
constexpr std::size_t kWidthTextBytes = 32;

constexpr const char* kNamespaces =
    R"( xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0")"
    R"( xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0")"
    R"( xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0")"
    R"( xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0")"
    R"( xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0")"
    R"( office:version="1.2")";
constexpr const char* kXmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
// Names the parts that odsWorkbook packs, apart from the mimetype entry and the manifest itself. A
// part added there needs an entry here too.
constexpr const char* kManifest =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    R"(<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0")"
    R"( manifest:version="1.2">)"
    R"(<manifest:file-entry manifest:full-path="/" manifest:version="1.2")"
    R"( manifest:media-type="application/vnd.oasis.opendocument.spreadsheet"/>)"
    R"(<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/>)"
    R"(<manifest:file-entry manifest:full-path="styles.xml" manifest:media-type="text/xml"/>)"
    "</manifest:manifest>\n";

// A text for an attribute or a paragraph: markup characters escaped, and every space that XML
// would fold away (at either end, or after another) written as text:s.
void appendText(std::string& out, std::string_view text) {
    for (std::size_t k = 0; k < text.size(); ++k) {
        const char c = text[k];
        // In "a  b" the first space follows a letter and stays plain, while the second follows a
        // space and becomes text:s. A space at either end has no neighbour to keep it and is
        // always written as text:s.
        const bool foldable = c == ' ' && (k == 0 || k + 1 == text.size() || text[k - 1] == ' ');
        if (foldable)
            out += "<text:s/>";
        else if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '"')
            out += "&quot;";
        else
            out += c;
    }
}

void appendCell(std::string& out, const std::string& field, bool header, bool number) {
    // An empty field gets no value type, even in a number column, so it reads back as an empty
    // cell and not as an empty text or a number without digits. An empty header is still written,
    // to keep its style.
    if (field.empty() && !header) {
        out += "<table:table-cell/>";
        return;
    }
    out += "<table:table-cell";
    if (header) out += std::string(" table:style-name=\"") + kHeaderStyle + "\"";
    if (number) {
        // The value alone: a spreadsheet shows a number in its own form, not a paragraph's.
        out += R"( office:value-type="float" office:value=")";
        appendText(out, field);
        out += "\"/>";
        return;
    }
    out += R"( office:value-type="string"><text:p>)";
    appendText(out, field);
    out += "</text:p></table:table-cell>";
}

// Used both where the style is defined and where a column names it, so the two cannot drift apart.
// Index 0 gives "column1".
std::string columnStyleName(std::size_t k) { return "column" + std::to_string(k + 1); }

void appendStyles(std::string& out, const std::vector<XlsxColumn>& columns) {
    out += "<office:automatic-styles>";
    out += std::string("<style:style style:name=\"") + kHeaderStyle +
           R"(" style:family="table-cell"><style:text-properties fo:font-weight="bold"/>)"
           "</style:style>";
    // One style per column, since a column's width can only be given through a style.
    for (std::size_t k = 0; k < columns.size(); ++k) {
        char width[kWidthTextBytes];
        (void)std::snprintf(width, sizeof width, "%.2fcm",
                            static_cast<double>(columns[k].width) * kCentimetresPerCharacter +
                                kColumnMarginCentimetres);
        out += "<style:style style:name=\"" + columnStyleName(k) +
               R"(" style:family="table-column"><style:table-column-properties)"
               " style:column-width=\"" +
               width + "\"/></style:style>";
    }
    out += "</office:automatic-styles>";
}

std::string contentXml(const std::vector<std::vector<std::string>>& rows,
                       const std::vector<XlsxColumn>& columns) {
    std::string out = kXmlDeclaration;
    out += std::string("<office:document-content") + kNamespaces + ">";
    appendStyles(out, columns);
    out += std::string("<office:body><office:spreadsheet><table:table table:name=\"") + kSheetName +
           "\">";
    // The columns are declared before the first row, the order the format asks for within a table.
    for (std::size_t k = 0; k < columns.size(); ++k)
        out += "<table:table-column table:style-name=\"" + columnStyleName(k) + "\"/>";
    for (std::size_t row = 0; row < rows.size(); ++row) {
        out += "<table:table-row>";
        for (std::size_t k = 0; k < rows[row].size(); ++k) {
            // Row 0 is the header and always text. A row may hold more fields than there are
            // columns; the size check keeps the lookup in range and the extra fields are written
            // as text.
            const bool number =
                row > 0 && k < columns.size() && columns[k].kind == XlsxKind::number;
            appendCell(out, rows[row][k], row == 0, number);
        }
        out += "</table:table-row>";
    }
    out += "</table:table></office:spreadsheet></office:body></office:document-content>\n";
    return out;
}

// Holds no styles of its own: the header and column styles are automatic ones and stand in
// content.xml.
std::string stylesXml() {
    return std::string(kXmlDeclaration) + "<office:document-styles" + kNamespaces +
           "><office:styles/></office:document-styles>\n";
}

// Gives up one reference to the source; libzip frees the source when the last reference is gone.
struct SourceFree {
    void operator()(zip_source_t* source) const { zip_source_free(source); }
};
using Source = std::unique_ptr<zip_source_t, SourceFree>;

std::string zipFailure(zip_error_t* error) {
    return std::string("cannot make the spreadsheet: ") + zip_error_strerror(error);
}

// The parts packed into the archive in `buffer`, the first one stored as it is.
bool pack(zip_source_t* buffer, const std::vector<std::pair<const char*, std::string>>& parts,
          std::string& failure) {
    zip_error_t error;
    zip_error_init(&error);
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    if (archive == nullptr) {
        failure = zipFailure(&error);
        zip_error_fini(&error);
        return false;
    }
    zip_source_keep(buffer);  // the archive frees its source when it closes
    bool added = true;
    // The order of parts is the order in the archive. OpenDocument wants the mimetype entry first
    // and uncompressed, so that the type can be read from the file's first bytes; hence the
    // special case for k == 0.
    for (std::size_t k = 0; k < parts.size() && added; ++k) {
        const std::string& bytes = parts[k].second;
        // The 0 tells libzip not to free the bytes. It does not copy them either and reads them
        // only in zip_close, so parts must stay alive and unchanged until then.
        zip_source_t* part = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
        const zip_int64_t index =
            part == nullptr ? -1 : zip_file_add(archive, parts[k].first, part, ZIP_FL_ENC_UTF_8);
        // A successful zip_file_add takes over the source; after a failed one it is still ours to
        // free. A null part is accepted by zip_source_free.
        if (index < 0) zip_source_free(part);
        added = index >= 0 &&
                (k > 0 || zip_set_file_compression(archive, static_cast<zip_uint64_t>(index),
                                                   ZIP_CM_STORE, 0) == 0);
    }
    // zip_close does the actual packing. When it fails, or is skipped because a part was not
    // added, the archive is still open: its error is read first, then zip_discard releases it.
    if (!added || zip_close(archive) != 0) {
        failure = zipFailure(zip_get_error(archive));
        zip_discard(archive);
        return false;
    }
    return true;
}

// The bytes of the archive in the buffer.
bool bytesOf(zip_source_t* buffer, std::string& bytes, std::string& failure) {
    if (zip_source_open(buffer) != 0) {
        failure = zipFailure(zip_source_error(buffer));
        return false;
    }
    // The size is found by seeking to the end and asking for the position, then the reading starts
    // over from the front. Each step runs only if the one before succeeded.
    bool read = zip_source_seek(buffer, 0, SEEK_END) == 0;
    const zip_int64_t size = read ? zip_source_tell(buffer) : -1;
    read = size >= 0 && zip_source_seek(buffer, 0, SEEK_SET) == 0;
    if (read) {
        bytes.resize(static_cast<std::size_t>(size));
        // Anything but the full size, a short read included, counts as a failure.
        read = zip_source_read(buffer, bytes.data(), bytes.size()) == size;
    }
    // The error is taken before the source is closed, while it still describes the failed step.
    if (!read) failure = zipFailure(zip_source_error(buffer));
    (void)zip_source_close(buffer);
    return read;
}

}  // namespace

// Builds the parts, packs them into a memory buffer, copies the buffer out and then opens the
// result again as a check. On failure bytes may already be filled, so a caller has to go by the
// returned value.
bool odsWorkbook(const std::vector<std::vector<std::string>>& rows,
                 const std::vector<XlsxColumn>& columns, std::string& bytes, std::string& failure) {
    const std::vector<std::pair<const char*, std::string>> parts = {
        {kMimetypeEntry, kMimetype},
        {"META-INF/manifest.xml", kManifest},
        {"content.xml", contentXml(rows, columns)},
        {"styles.xml", stylesXml()},
    };
    zip_error_t error;
    zip_error_init(&error);
    const Source buffer(zip_source_buffer_create(nullptr, 0, 0, &error));
    if (buffer == nullptr) {
        failure = zipFailure(&error);
        zip_error_fini(&error);
        return false;
    }
    // bytesOf has to come after pack, as the buffer holds the archive only once zip_close has
    // written it.
    if (!pack(buffer.get(), parts, failure) || !bytesOf(buffer.get(), bytes, failure)) return false;
    std::string why;
    const Archive made = openArchive(bytes, why);
    // The finished bytes are read back with the program's own checks: the archive has to open, its
    // parts have to be whole and its type has to be recognised.
    if (made == nullptr || !partsAreWhole(made.get(), why) ||
        !isOpenDocumentSpreadsheet(made.get())) {
        failure = "the spreadsheet was not written whole: " + why;
        return false;
    }
    return true;
}

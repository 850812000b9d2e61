"""Rows, pages and usage maps of a Jet 4 (Access 2000-2003) database, as libmdb reads them.

Pages are 4096 bytes. A data page has a 14-byte header (type 1, free bytes, owner, row count),
then a table of row offsets, and the rows themselves from the end of the page backwards; a
long-value page is a data page whose owner is the word LVAL. A row pointer is the page number
shifted left by 8 with the row number in the low byte. A row holds its column count, the fixed
columns, the variable ones, their offsets (last first) and a mask with one bit per column: set
when the value is not null, and for a boolean its value.
"""

import struct

PAGE = 4096
DATA_HEADER = 14
MAX_ROWS = 255  # a row pointer keeps the row number in one byte
MAP_BITS = (PAGE - 4) * 8  # pages that one usage-map page (type 5) covers
TYPE0_BITS = 512  # pages that a usage map kept in its row (type 0) covers, as Access makes it
MAP_ROW = 69  # bytes of a table's usage map row, as Access makes it
SINGLE_PAGE_MAX = 4000  # longest long value kept whole on one shared page
CHUNK = PAGE - DATA_HEADER - 2 - 4  # a long value's bytes per page of a chain (after the link)
INLINE_MAX = 64  # longest long value kept inside its row
COMPRESS_MAX_CHARS = 1024  # longer memo text is kept as plain UTF-16, as Access does

# kind: (column type, bytes in the row's fixed part, struct code)
KINDS = {
    "bool": (0x01, 0, None),  # its value is its bit in the row's null mask
    "byte": (0x02, 1, "B"),
    "int": (0x03, 2, "h"),
    "long": (0x04, 4, "i"),
    "money": (0x05, 8, "q"),  # ten-thousandths
    "double": (0x07, 8, "d"),
    "datetime": (0x08, 8, "d"),  # days since 1899-12-30
    "binary": (0x09, None, None),
    "text": (0x0A, None, None),
    "ole": (0x0B, None, None),
    "memo": (0x0C, None, None),
}
KIND_OF_TYPE = {code: kind for kind, (code, _, _) in KINDS.items()}
LONG_KINDS = ("memo", "ole")


class FormatError(Exception):
    pass


def u16(buf, at):
    return struct.unpack_from("<H", buf, at)[0]


def u32(buf, at):
    return struct.unpack_from("<I", buf, at)[0]


def encode_text(value, compressible=True):
    """Jet 4 text: UTF-16, or 'compressed' (FF FE, then one byte per character below 256)."""
    try:
        narrow = value.encode("latin-1")
    except UnicodeEncodeError:
        return value.encode("utf-16-le")
    if compressible and len(narrow) > 2 and b"\0" not in narrow:
        return b"\xff\xfe" + narrow
    return value.encode("utf-16-le")


def decode_text(data):
    if data[:2] == b"\xff\xfe":
        return data[2:].decode("latin-1")  # no mode switches in what encode_text writes
    return data.decode("utf-16-le")


class Column:
    """A column of a table: its name, kind, and for text its length in characters."""

    def __init__(self, name, kind, length=0, autonumber=False):
        if kind not in KINDS:
            raise ValueError("unknown column kind %r" % kind)
        self.name, self.kind, self.length, self.autonumber = name, kind, length, autonumber
        self.code, self.width, self.struct_code = KINDS[kind]
        self.fixed = self.width is not None
        self.compressed = kind in ("text", "memo")
        # Where the row keeps it; set by RowFormat.lay_out, or read from a definition page.
        self.number = self.var_index = self.fixed_offset = 0

    def size_field(self):
        if self.kind in ("text", "binary"):
            return self.length * (2 if self.kind == "text" else 1)
        return 0 if self.kind in LONG_KINDS else max(self.width, 1)


class RowFormat:
    """Packs a row of values (in column-number order) the way Jet 4 stores it."""

    def __init__(self, columns):
        self.columns = sorted(columns, key=lambda c: c.number)
        self.mask_bytes = (len(self.columns) + 7) // 8
        fixed = sorted((c for c in self.columns if c.fixed and c.width),
                       key=lambda c: c.fixed_offset)
        code, at = "<", 0
        for column in fixed:
            if column.fixed_offset < at:
                raise FormatError("fixed columns overlap at %s" % column.name)
            code += "x" * (column.fixed_offset - at) + column.struct_code
            at = column.fixed_offset + column.width
        self.fixed_struct = struct.Struct(code)
        index = {id(c): i for i, c in enumerate(self.columns)}
        self.fixed_columns = [(index[id(c)], 1 << c.number) for c in fixed]
        self.fixed_indexes = [i for i, _ in self.fixed_columns]
        self.fixed_bits = sum(bit for _, bit in self.fixed_columns)
        self.bools = [(index[id(c)], 1 << c.number) for c in self.columns if c.kind == "bool"]
        var = sorted((c for c in self.columns if not c.fixed), key=lambda c: c.var_index)
        self.var_columns = [(index[id(c)], 1 << c.number, c) for c in var]
        self.var_struct = struct.Struct("<%dH" % (len(var) + 2))  # the offsets, then the count
        self.head = struct.pack("<H", len(self.columns))

    @staticmethod
    def lay_out(columns):
        """Numbers the columns in order and places them in the row, as a new table does."""
        at = var = 0
        for number, column in enumerate(columns):
            column.number = number
            column.var_index = var
            if column.fixed:
                column.fixed_offset = at
                at += column.width
            else:
                var += 1
        return RowFormat(columns)

    def pack(self, values, long_value=None):
        """The row's bytes; long_value(column, value) stores a memo or OLE value and gives the
        12 bytes (and, for a short one, the value itself) that the row keeps."""
        fixed = [values[i] for i in self.fixed_indexes]
        mask = self.fixed_bits
        if None in fixed:
            for k, (i, bit) in enumerate(self.fixed_columns):
                if fixed[k] is None:
                    fixed[k] = 0
                    mask ^= bit
        for i, bit in self.bools:
            if values[i]:
                mask |= bit
        parts = [self.head, self.fixed_struct.pack(*fixed)]
        if self.var_columns:
            at = 2 + self.fixed_struct.size
            offsets = [len(self.var_columns)]  # reversed below: the count comes last
            for i, bit, column in self.var_columns:
                offsets.append(at)
                value = values[i]
                if value is None:
                    continue
                mask |= bit
                if column.kind == "text":
                    data = encode_text(value, column.compressed)
                elif column.kind == "binary":
                    data = value
                else:
                    data = long_value(column, value)
                parts.append(data)
                at += len(data)
            offsets.append(at)  # the end of the data comes first
            offsets.reverse()
            parts.append(self.var_struct.pack(*offsets))
        parts.append(mask.to_bytes(self.mask_bytes, "little"))
        return b"".join(parts)

    def crack(self, row):
        """The values of a row whose long values are inline or absent (the template's catalog)."""
        mask = int.from_bytes(row[-self.mask_bytes:], "little")
        values = [None] * len(self.columns)
        fixed = self.fixed_struct.unpack_from(row, 2)
        for (i, bit), value in zip(self.fixed_columns, fixed):
            values[i] = value if mask & bit else None
        for i, bit in self.bools:
            values[i] = bool(mask & bit)
        if self.var_columns:
            end = len(row) - self.mask_bytes
            count = u16(row, end - 2)
            if count != len(self.var_columns):
                raise FormatError("a row with %d variable columns, not %d"
                                  % (count, len(self.var_columns)))
            offsets = [u16(row, end - 4 - 2 * k) for k in range(count + 1)]
            for k, (i, bit, column) in enumerate(self.var_columns):
                if not mask & bit:
                    continue
                data = row[offsets[k]:offsets[k + 1]]
                if column.kind == "text":
                    values[i] = decode_text(data)
                elif column.kind == "binary":
                    values[i] = data
                elif data and data[3] & 0x80:
                    values[i] = data[12:]
                else:
                    raise FormatError("a long value outside its row in %s" % column.name)
        return values


def data_page(owner, rows):
    """A data page (or long-value page, owner b'LVAL') holding rows, the first at the end."""
    offsets, end = [], PAGE
    for row in rows:
        end -= len(row)
        offsets.append(end)
    table = struct.pack("<%dH" % len(rows), *offsets)
    start = DATA_HEADER + len(table)
    if end < start or len(rows) > MAX_ROWS:
        raise FormatError("rows overflow a page")
    header = struct.pack("<BBH4s4xH", 1, 1, end - start, owner, len(rows))
    return b"".join([header, table, bytes(end - start)] + rows[::-1])


def page_rows(page):
    """The rows of a data page, first row first."""
    count, rows, end = u16(page, 12), [], PAGE
    for k in range(count):
        start = u16(page, DATA_HEADER + 2 * k) & 0x1FFF
        rows.append(bytes(page[start:end]))
        end = start
    return rows


class PageFiller:
    """Fills data pages for one owner (a table, or one long-value column) one row at a time."""

    def __init__(self, database, owner):
        self.database, self.owner = database, owner
        self.pages = []  # every page it filled, for the owner's usage map
        self.rows, self.used, self.number = [], 0, None

    def add(self, row):
        """Stores a row; returns its row pointer."""
        if len(row) > PAGE - DATA_HEADER - 2:
            raise FormatError("a row of %d bytes" % len(row))
        if (self.number is None or len(self.rows) >= MAX_ROWS
                or DATA_HEADER + 2 * (len(self.rows) + 1) + self.used + len(row) > PAGE):
            self.flush()
            self.number = self.database.allocate()
            self.pages.append(self.number)
        self.rows.append(row)
        self.used += len(row)
        return self.number << 8 | (len(self.rows) - 1)

    def add_page(self, number, row):
        """Writes a page that holds one row beside the page being filled: a link of a long
        value's chain of pages."""
        self.pages.append(number)
        self.database.write_page(number, data_page(self.owner, [row]))

    def flush(self):
        if self.rows:
            self.database.write_page(self.number, data_page(self.owner, self.rows))
        self.rows, self.used, self.number = [], 0, None


def usage_map(database, pages):
    """A usage map row listing pages: kept in the row when they lie within 512 pages of each
    other, else a list of usage-map pages (type 5), each covering MAP_BITS pages."""
    pages = sorted(pages)
    if not pages or pages[-1] - pages[0] < TYPE0_BITS:
        start = pages[0] if pages else 0
        bits = 0
        for page in pages:
            bits |= 1 << (page - start)
        return b"\0" + struct.pack("<I", start) + bits.to_bytes(MAP_ROW - 5, "little")
    ranges = {}
    for page in pages:
        ranges.setdefault(page // MAP_BITS, []).append(page % MAP_BITS)
    pointers = [0] * max((MAP_ROW - 1) // 4, max(ranges) + 1)
    for index, bits in sorted(ranges.items()):
        pointers[index] = database.allocate()
        database.write_page(pointers[index], map_page(bits))
    return b"\1" + struct.pack("<%dI" % len(pointers), *pointers)


def map_page(bits, first_free=None):
    """A usage-map page (type 5) with the given bits set, and every bit from first_free on."""
    bitmap = bytearray(PAGE - 4)
    for bit in bits:
        bitmap[bit >> 3] |= 1 << (bit & 7)
    if first_free is not None:
        for bit in range(first_free, MAP_BITS):
            bitmap[bit >> 3] |= 1 << (bit & 7)
    return b"\5\1\0\0" + bytes(bitmap)


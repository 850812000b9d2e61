"""Adds user tables, with their rows, to an empty Jet 4 (Access 2000-2003) database.

The empty database, a template made by Access or ADOX, gives the header page and the system
tables. Each table added gets a definition page, its rows on data pages, its long values (memo,
OLE) on long-value pages, the maps of the pages that it and each of its long-value columns own,
and its row in the catalog (MSysObjects); the global map of used pages (page 1) covers the
grown file. mdbtools' libmdb reads back every row, every column and every long value to its
last page, as written.

The catalog's own indexes and the permission table (MSysACEs) are left as the template has them:
a reader that scans the catalog, as libmdb does, sees the new tables; Access itself may want the
file compacted and repaired before it changes it.
"""

import os
import struct

from jet4_pages import (CHUNK, COMPRESS_MAX_CHARS, INLINE_MAX, KIND_OF_TYPE, LONG_KINDS, MAP_BITS,
                        PAGE, SINGLE_PAGE_MAX, Column, FormatError, PageFiller, RowFormat,
                        data_page, encode_text, map_page, page_rows, u16, u32, usage_map)


class Table:
    """A user table being written: its rows go to data pages as they come."""

    def __init__(self, database, name, columns):
        self.database, self.name, self.columns = database, name, list(columns)
        self.format = RowFormat.lay_out(self.columns)
        self.definition = database.allocate()
        self.map_page = database.allocate()  # its usage maps, beside it as Access keeps them
        self.rows = 0
        self.autonumber = 0
        self.data = PageFiller(database, struct.pack("<I", self.definition))
        self.long_values = {id(c): PageFiller(database, b"LVAL")
                            for c in self.columns if c.kind in LONG_KINDS}
        self.auto_index = next((i for i, c in enumerate(self.columns) if c.autonumber), None)

    def append(self, values):
        self.data.add(self.format.pack(values, self.long_value))
        self.rows += 1
        if self.auto_index is not None:
            self.autonumber = max(self.autonumber, values[self.auto_index])

    def long_value(self, column, value):
        """Stores a memo or OLE value; returns the 12-byte header that the row keeps."""
        if column.kind == "memo":
            data = encode_text(value, len(value) <= COMPRESS_MAX_CHARS)
        else:
            data = value
        size = len(data)
        if size >= 1 << 24:
            raise FormatError("a long value of %d bytes" % size)
        if size <= INLINE_MAX:
            return struct.pack("<II4x", size | 0x80000000, 0) + data
        filler = self.long_values[id(column)]
        if size <= SINGLE_PAGE_MAX:
            return struct.pack("<II4x", size | 0x40000000, filler.add(data))
        # A chain of pages, each holding one row: the pointer to the next row, then a piece.
        pieces = [data[at:at + CHUNK] for at in range(0, size, CHUNK)]
        numbers = [self.database.allocate() for _ in pieces]
        for k, piece in enumerate(pieces):
            after = numbers[k + 1] << 8 if k + 1 < len(pieces) else 0
            filler.add_page(numbers[k], struct.pack("<I", after) + piece)
        return struct.pack("<II4x", size, numbers[0] << 8)

    def finish(self, template_id):
        """Writes the last pages, the usage maps and the definition page."""
        self.data.flush()
        for filler in self.long_values.values():
            filler.flush()
        maps = [self.data] + [self.long_values[id(c)] for c in self.columns
                              if c.kind in LONG_KINDS]
        rows = []
        for filler in maps:
            rows.append(usage_map(self.database, filler.pages))
            # The pages with room for more rows: the last one filled.
            rows.append(usage_map(self.database, filler.pages[-1:]))
        self.database.write_page(self.map_page, data_page(b"\0\0\0\0", rows))
        pointer = [self.map_page << 8 | k for k in range(len(rows))]
        self.database.write_page(self.definition, self.definition_page(template_id, pointer))

    def definition_page(self, template_id, pointer):
        columns = self.format.columns
        var = sum(1 for c in columns if not c.fixed)
        body = [struct.pack("<4sIIB3x4x8xBHHHIIII", template_id, self.rows, self.autonumber, 1,
                            0x4E, len(columns), var, len(columns), 0, 0, pointer[0], pointer[1])]
        for c in columns:
            flags = (0x03 if c.fixed else 0x02) | (0x04 if c.autonumber else 0)
            body.append(struct.pack("<B4sHHHHHBB4xHH", c.code, template_id, c.number,
                                    c.var_index, c.number, 0x0409, 0, flags,
                                    1 if c.compressed else 0, c.fixed_offset, c.size_field()))
        for c in columns:
            name = c.name.encode("utf-16-le")
            body.append(struct.pack("<H", len(name)) + name)
        k = 2
        for c in columns:
            if c.kind in LONG_KINDS:
                body.append(struct.pack("<HII", c.number, pointer[k], pointer[k + 1]))
                k += 2
        body.append(b"\xff\xff")
        length = 12 + sum(len(part) for part in body)  # the header below, then the body
        if length + 8 > PAGE:
            raise FormatError("the definition of %s needs more than a page" % self.name)
        head = struct.pack("<BBHII", 2, 1, PAGE - length - 8, 0, length)
        return head + b"".join(body) + bytes(PAGE - length)


def map_pages(database, row):
    """The pages that a usage map row lists."""
    if row[0] == 0:
        start, bits = u32(row, 1), int.from_bytes(row[5:], "little")
        return [start + k for k in range(bits.bit_length()) if bits >> k & 1]
    pages = []
    for index in range((len(row) - 1) // 4):
        number = u32(row, 1 + 4 * index)
        if number:
            bitmap = database.page(number)[4:]
            pages += [index * MAP_BITS + k for k in range(MAP_BITS)
                      if bitmap[k >> 3] >> (k & 7) & 1]
    return pages


def append_rows(page, rows):
    """Adds rows to a data page in place, below the ones that it holds."""
    count = u16(page, 12)
    low = u16(page, 14 + 2 * (count - 1)) & 0x1FFF if count else PAGE
    for row in rows:
        if low - len(row) < 14 + 2 * (count + 1):
            raise FormatError("no room for %d more catalog rows" % len(rows))
        low -= len(row)
        page[low:low + len(row)] = row
        struct.pack_into("<H", page, 14 + 2 * count, low)
        count += 1
    struct.pack_into("<H", page, 12, count)
    struct.pack_into("<H", page, 2, low - 14 - 2 * count)


class Database:
    """The template's pages, and the tables added to them; written to OUTPUT.part, which takes
    the name OUTPUT once it is complete."""

    def __init__(self, template, output):
        with open(template, "rb") as f:
            self.template = bytearray(f.read())
        data = self.template
        if (len(data) % PAGE or len(data) < 3 * PAGE or data[0] != 0
                or data[4:19] != b"Standard Jet DB" or data[0x14] != 1):
            raise FormatError("%s is not a Jet 4 database" % template)
        self.pages = len(data) // PAGE
        self.template_id = bytes(self.page(2)[12:16])
        try:
            self.catalog = self.read_catalog()
            if any(row["Type"] == 1 and not row["Flags"] for row in self.catalog):
                raise FormatError("it holds user tables")
        except FormatError as e:
            raise FormatError("%s is not an empty Jet 4 database as ADOX makes it (%s)"
                              % (template, e))
        self.written = bytearray(0)
        self.tables = []
        self.output, self.part = output, output + ".part"
        self.fd = os.open(self.part, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)

    def __enter__(self):
        return self

    def __exit__(self, kind, value, trace):
        if self.fd is not None:
            os.close(self.fd)
            self.fd = None
            os.unlink(self.part)

    def page(self, number):
        return memoryview(self.template)[number * PAGE:(number + 1) * PAGE]

    def read_catalog(self):
        """The catalog's rows, as dictionaries, after checking that they pack back unchanged."""
        definition = self.page(2)
        if definition[0] != 2:
            raise FormatError("page 2 is not the catalog's definition")
        count, at = u16(definition, 45), 63 + 12 * u32(definition, 51)
        columns = []
        for _ in range(count):
            entry = definition[at:at + 25]
            if entry[0] not in KIND_OF_TYPE:
                raise FormatError("a catalog column of type %d" % entry[0])
            column = Column("", KIND_OF_TYPE[entry[0]])
            column.number, column.var_index = u16(entry, 5), u16(entry, 7)
            column.fixed = bool(entry[15] & 1)
            column.fixed_offset, column.compressed = u16(entry, 21), bool(entry[16] & 1)
            columns.append(column)
            at += 25
        for column in columns:
            size = u16(definition, at)
            column.name = bytes(definition[at + 2:at + 2 + size]).decode("utf-16-le")
            at += 2 + size
        self.catalog_format = RowFormat(columns)
        names = [c.name for c in self.catalog_format.columns]
        pointer = u32(definition, 55)
        maps = page_rows(self.page(pointer >> 8))[pointer & 0xFF]
        self.catalog_pages = [p for p in map_pages(self, maps) if p < self.pages
                              and self.page(p)[0] == 1 and u32(self.page(p), 4) == 2]
        rows = []
        for number in self.catalog_pages:
            for row in page_rows(self.page(number)):
                values = self.catalog_format.crack(row)
                if self.catalog_format.pack(values) != row:
                    raise FormatError("a catalog row that does not pack back as it was")
                rows.append(dict(zip(names, values)))
        if u32(definition, 16) != len(rows) or not self.catalog_pages:
            raise FormatError("the catalog counts %d rows and holds %d"
                              % (u32(definition, 16), len(rows)))
        if not any(row["Name"] == "Tables" and row["Type"] == 3 for row in rows):
            raise FormatError("the catalog has no container of tables")
        return rows

    def allocate(self):
        self.pages += 1
        return self.pages - 1

    def write_page(self, number, data):
        if len(data) != PAGE:
            raise FormatError("a page of %d bytes" % len(data))
        os.pwrite(self.fd, data, number * PAGE)
        if number >= len(self.written):
            self.written.extend(bytes(number + 1 - len(self.written) + 4096))
        self.written[number] = 1

    def size_when_closed(self):
        """About how large the file will be if closed now: the pages so far, and the usage-map
        pages (type 5) that each map and the global map take when they cover more than 512."""
        if self.pages < 512:
            return self.pages * PAGE
        maps = 1 + sum(1 + len(table.long_values) for table in self.tables)
        return (self.pages + maps * -(-self.pages // MAP_BITS)) * PAGE

    def add_table(self, name, columns):
        table = Table(self, name, columns)
        self.tables.append(table)
        return table

    def close(self, date):
        """Writes what remains and gives the file its name; date is when the tables were made."""
        for table in self.tables:
            table.finish(self.template_id)
        itself = next(row for row in self.catalog if row["Name"] == "MSysObjects")
        parent = next(row["Id"] for row in self.catalog
                      if row["Name"] == "Tables" and row["Type"] == 3)
        names = [c.name for c in self.catalog_format.columns]
        rows = []
        for table in self.tables:
            row = dict.fromkeys(names)
            row.update(Id=table.definition, ParentId=parent, Name=table.name, Type=1, Flags=0,
                       DateCreate=date, DateUpdate=date, Owner=itself["Owner"])
            rows.append(self.catalog_format.pack([row[n] for n in names]))
        last = self.catalog_pages[-1]
        append_rows(memoryview(self.template)[last * PAGE:(last + 1) * PAGE], rows)
        struct.pack_into("<I", self.template, 2 * PAGE + 16, len(self.catalog) + len(rows))
        self.write_global_map()
        for number in range(len(self.template) // PAGE):
            self.write_page(number, bytes(self.page(number)))
        if len(self.written) < self.pages or not all(self.written[:self.pages]):
            raise FormatError("a page was allocated and never written")
        # Not flushed to disk: the name only says that the writing ran to its end, which is what
        # a scratch input needs; an interrupted run leaves OUTPUT.part, or nothing.
        os.close(self.fd)
        self.fd = None
        os.replace(self.part, self.output)
        return self.pages * PAGE

    def write_global_map(self):
        """Page 1's first row: a bit for each page, set when it is free (past the end here)."""
        page = self.page(1)
        others = page_rows(page)[1:]
        room = PAGE - 14 - 2 * (1 + len(others)) - sum(len(r) for r in others) - 5
        size = max(64, (self.pages + 31) // 32 * 4)
        if size <= room:
            bits = bytearray(size)
            for k in range(self.pages, size * 8):
                bits[k >> 3] |= 1 << (k & 7)
            row = b"\0" + struct.pack("<I", 0) + bytes(bits)
        else:
            count = 0
            while count * MAP_BITS < self.pages + count:
                count += 1
            numbers = [self.allocate() for _ in range(count)]
            for index, number in enumerate(numbers):
                first_free = max(0, self.pages - index * MAP_BITS)
                self.write_page(number, map_page([], min(first_free, MAP_BITS)))
            row = b"\1" + struct.pack("<%dI" % max(count, 17), *numbers, *[0] * (17 - count))
        page[:] = data_page(bytes(page[4:8]), [row] + others)

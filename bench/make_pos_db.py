#!/usr/bin/env python3
"""Writes a point-of-sale database of at least the given size, to benchmark the copy on.

    make_pos_db.py OUTPUT MIB

The file is an SQLite database with the tables and indexes of a small shop (customers, products,
sales, their items and payments, stock movements). It stands in for the Access database that
the backups hold: fixed-size pages of mixed text, numbers and index entries compress and expand
much as that one does, where random bytes or zeros would flatter or punish the codec. The
contents depend only on the seed, so every run measures the same bytes.
"""

import os
import random
import sqlite3
import sys

SCHEMA = """
CREATE TABLE customers (
    id INTEGER PRIMARY KEY, name TEXT, tax_id TEXT, phone TEXT, street TEXT, city TEXT,
    state TEXT, created TEXT, credit_limit REAL);
CREATE TABLE products (
    id INTEGER PRIMARY KEY, barcode TEXT, description TEXT, unit TEXT, section TEXT,
    price REAL, cost REAL, stock REAL, active INTEGER);
CREATE TABLE sales (
    id INTEGER PRIMARY KEY, sold_at TEXT, customer_id INTEGER, operator TEXT, terminal INTEGER,
    total REAL, discount REAL, status TEXT);
CREATE TABLE sale_items (
    sale_id INTEGER, seq INTEGER, product_id INTEGER, quantity REAL, unit_price REAL,
    total REAL, PRIMARY KEY (sale_id, seq));
CREATE TABLE payments (
    id INTEGER PRIMARY KEY, sale_id INTEGER, method TEXT, amount REAL, installments INTEGER,
    authorization TEXT);
CREATE TABLE stock_moves (
    id INTEGER PRIMARY KEY, product_id INTEGER, moved_at TEXT, kind TEXT, quantity REAL,
    note TEXT);
CREATE INDEX customers_name ON customers (name);
CREATE UNIQUE INDEX products_barcode ON products (barcode);
CREATE INDEX products_description ON products (description);
CREATE INDEX sales_sold_at ON sales (sold_at);
CREATE INDEX sales_customer ON sales (customer_id);
CREATE INDEX sale_items_product ON sale_items (product_id);
CREATE INDEX payments_sale ON payments (sale_id);
CREATE INDEX stock_moves_product ON stock_moves (product_id, moved_at);
"""

FIRST = ["ANA", "JOAO", "MARIA", "JOSE", "PAULO", "CARLOS", "LUCIA", "FERNANDA", "MARCOS",
         "PEDRO", "JULIANA", "RAFAEL", "BRUNA", "TIAGO", "CAMILA", "ANTONIO", "RITA", "LUIZ"]
LAST = ["SILVA", "SANTOS", "OLIVEIRA", "SOUZA", "LIMA", "PEREIRA", "FERREIRA", "COSTA",
        "RODRIGUES", "ALMEIDA", "NASCIMENTO", "CARVALHO", "GOMES", "MARTINS", "ARAUJO"]
CITIES = [("SAO PAULO", "SP"), ("CAMPINAS", "SP"), ("CURITIBA", "PR"), ("LONDRINA", "PR"),
          ("BELO HORIZONTE", "MG"), ("UBERLANDIA", "MG"), ("GOIANIA", "GO"), ("RECIFE", "PE")]
STREETS = ["RUA DAS FLORES", "AV BRASIL", "RUA XV DE NOVEMBRO", "RUA SETE DE SETEMBRO",
           "AV PAULISTA", "RUA DO COMERCIO", "TRAVESSA SAO JOSE", "RUA DA MATRIZ"]
GOODS = ["ARROZ", "FEIJAO", "ACUCAR", "CAFE", "LEITE", "OLEO", "MACARRAO", "FARINHA", "SABAO",
         "DETERGENTE", "BISCOITO", "REFRIGERANTE", "CERVEJA", "AGUA MINERAL", "PAO", "QUEIJO",
         "PRESUNTO", "IOGURTE", "SUCO", "CHOCOLATE", "SHAMPOO", "PAPEL HIGIENICO"]
BRANDS = ["BOM DIA", "PRIMOR", "TIO JOAO", "CAMIL", "UNIAO", "PILAO", "ITALAC", "NINHO",
          "LIZA", "ADRIA", "YPE", "MARILAN", "COCA", "SKOL", "CRYSTAL", "NESTLE", "DANONE"]
SIZES = ["1KG", "5KG", "500G", "200G", "1L", "2L", "350ML", "600ML", "12UN", "4UN"]
SECTIONS = ["MERCEARIA", "BEBIDAS", "LIMPEZA", "PADARIA", "FRIOS", "HIGIENE"]
METHODS = ["DINHEIRO", "DEBITO", "CREDITO", "PIX", "CREDIARIO"]
OPERATORS = ["CAIXA01", "CAIXA02", "CAIXA03", "GERENTE"]

CUSTOMERS = 50_000
PRODUCTS = 20_000
SALES_PER_BATCH = 20_000


def stamp(rng, day):
    """A date and time on the given day after 2010-01-01, as the program would store it."""
    year, rest = divmod(day, 365)
    month, mday = divmod(rest % 336, 28)
    return "%04d-%02d-%02d %02d:%02d:%02d" % (2010 + year, month + 1, mday + 1,
                                             rng.randint(8, 21), rng.randrange(60),
                                             rng.randrange(60))


def customers(rng):
    for i in range(1, CUSTOMERS + 1):
        city, state = rng.choice(CITIES)
        yield (i, "%s %s %s" % (rng.choice(FIRST), rng.choice(LAST), rng.choice(LAST)),
               "%011d" % rng.randrange(10**11), "(%02d) 9%04d-%04d" % (
                   rng.randint(11, 99), rng.randrange(10**4), rng.randrange(10**4)),
               "%s, %d" % (rng.choice(STREETS), rng.randint(1, 3000)), city, state,
               stamp(rng, rng.randrange(3000)), rng.choice([0, 100, 250, 500, 1000]))


def products(rng):
    for i in range(1, PRODUCTS + 1):
        price = round(rng.uniform(0.5, 80), 2)
        yield (i, "789%010d" % i, "%s %s %s" % (rng.choice(GOODS), rng.choice(BRANDS),
                                                rng.choice(SIZES)),
               rng.choice(["UN", "KG", "CX", "PCT"]), rng.choice(SECTIONS), price,
               round(price * rng.uniform(0.5, 0.8), 2), rng.randint(0, 500), 1)


def sales_batch(rng, first_sale, first_move, prices):
    """One batch of sales with their items and payments, plus a few stock movements."""
    sales, items, pays, moves = [], [], [], []
    for sale in range(first_sale, first_sale + SALES_PER_BATCH):
        day = sale // 400
        total = 0.0
        for seq in range(1, rng.randint(1, 12) + 1):
            product = rng.randint(1, PRODUCTS)
            quantity = rng.choice([1, 1, 1, 2, 3, 0.5, 1.25])
            line = round(quantity * prices[product], 2)
            total += line
            items.append((sale, seq, product, quantity, prices[product], line))
        discount = rng.choice([0, 0, 0, 0.5, 1.0])
        sales.append((sale, stamp(rng, day), rng.choice([None, rng.randint(1, CUSTOMERS)]),
                      rng.choice(OPERATORS), rng.randint(1, 4), round(total - discount, 2),
                      discount, "F"))
        method = rng.choice(METHODS)
        pays.append((sale, sale, method, round(total - discount, 2),
                     rng.randint(1, 6) if method == "CREDITO" else 1,
                     "%06d" % rng.randrange(10**6) if method != "DINHEIRO" else None))
    for move in range(first_move, first_move + SALES_PER_BATCH // 10):
        moves.append((move, rng.randint(1, PRODUCTS), stamp(rng, move // 40),
                      rng.choice(["ENTRADA", "AJUSTE", "PERDA"]), rng.randint(1, 48),
                      rng.choice(["NF %d" % rng.randrange(10**6), "INVENTARIO", None])))
    return sales, items, pays, moves


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: make_pos_db.py OUTPUT MIB")
    path, target = sys.argv[1], int(sys.argv[2]) * 1024 * 1024
    if os.path.exists(path):
        os.remove(path)
    rng = random.Random(20140217)
    db = sqlite3.connect(path)
    # A scratch file: no journal, no waiting for the disk.
    db.execute("PRAGMA journal_mode = OFF")
    db.execute("PRAGMA synchronous = OFF")
    db.execute("PRAGMA page_size = 4096")
    db.executescript(SCHEMA)
    db.executemany("INSERT INTO customers VALUES (?,?,?,?,?,?,?,?,?)", customers(rng))
    product_rows = list(products(rng))
    prices = {row[0]: row[5] for row in product_rows}
    db.executemany("INSERT INTO products VALUES (?,?,?,?,?,?,?,?,?)", product_rows)
    db.commit()

    sale, move = 1, 1
    while os.path.getsize(path) < target:
        sales, items, pays, moves = sales_batch(rng, sale, move, prices)
        db.executemany("INSERT INTO sales VALUES (?,?,?,?,?,?,?,?)", sales)
        db.executemany("INSERT INTO sale_items VALUES (?,?,?,?,?,?)", items)
        db.executemany("INSERT INTO payments VALUES (?,?,?,?,?,?)", pays)
        db.executemany("INSERT INTO stock_moves VALUES (?,?,?,?,?,?)", moves)
        db.commit()
        sale += len(sales)
        move += len(moves)
    db.close()


if __name__ == "__main__":
    main()

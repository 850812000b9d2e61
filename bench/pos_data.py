"""The rows of a small Brazilian shop's point-of-sale database, from a seed.

Products and customers come first, then sales with their items and payments, day after day,
until the database reaches its size. Texts are in Portuguese with their accents, as the shop's
program keeps them; customer notes run from a line to pages of history.
"""

import datetime
import random

from jet4_pages import Column

TABLES = [
    ("Produtos", [
        Column("Codigo", "long", autonumber=True), Column("CodigoBarras", "text", 13),
        Column("Descricao", "text", 60), Column("Unidade", "text", 3),
        Column("Secao", "text", 20), Column("PrecoVenda", "money"),
        Column("PrecoCusto", "money"), Column("Estoque", "double"), Column("Ativo", "bool"),
        Column("Cadastro", "datetime"), Column("Foto", "ole")]),
    ("Clientes", [
        Column("Codigo", "long", autonumber=True), Column("Nome", "text", 60),
        Column("CPF", "text", 11), Column("Telefone", "text", 15),
        Column("Endereco", "text", 60), Column("Cidade", "text", 30), Column("UF", "text", 2),
        Column("Cadastro", "datetime"), Column("LimiteCredito", "money"),
        Column("Ativo", "bool"), Column("Observacoes", "memo")]),
    ("Vendas", [
        Column("Numero", "long", autonumber=True), Column("DataHora", "datetime"),
        Column("Cliente", "long"), Column("Operador", "text", 10), Column("Caixa", "int"),
        Column("Total", "money"), Column("Desconto", "money"), Column("Cancelada", "bool"),
        Column("Observacao", "memo")]),
    ("ItensVenda", [
        Column("Venda", "long"), Column("Item", "int"), Column("Produto", "long"),
        Column("Descricao", "text", 60), Column("Quantidade", "double"),
        Column("PrecoUnitario", "money"), Column("Total", "money")]),
    ("Pagamentos", [
        Column("Codigo", "long", autonumber=True), Column("Venda", "long"),
        Column("Forma", "text", 15), Column("Valor", "money"), Column("Parcelas", "byte"),
        Column("Autorizacao", "text", 10), Column("Data", "datetime")]),
]

FIRST = ["ANA", "JOÃO", "MARIA", "JOSÉ", "PAULO", "CARLOS", "LÚCIA", "FERNANDA", "MARCOS",
         "PEDRO", "JULIANA", "RAFAEL", "BRUNA", "TIAGO", "CAMILA", "ANTÔNIO", "RITA", "LUIZ",
         "CONCEIÇÃO", "SEBASTIÃO", "FÁBIO", "PATRÍCIA", "CÉSAR", "MÔNICA"]
LAST = ["SILVA", "SANTOS", "OLIVEIRA", "SOUZA", "LIMA", "PEREIRA", "FERREIRA", "COSTA",
        "RODRIGUES", "ALMEIDA", "NASCIMENTO", "CARVALHO", "GOMES", "MARTINS", "ARAÚJO",
        "CONCEIÇÃO", "ASSUNÇÃO", "BRANDÃO", "GALVÃO", "MAGALHÃES"]
CITIES = [("SÃO PAULO", "SP"), ("CAMPINAS", "SP"), ("CURITIBA", "PR"), ("LONDRINA", "PR"),
          ("BELO HORIZONTE", "MG"), ("UBERLÂNDIA", "MG"), ("GOIÂNIA", "GO"), ("RECIFE", "PE"),
          ("MACEIÓ", "AL"), ("FLORIANÓPOLIS", "SC")]
STREETS = ["RUA DAS FLORES", "AV BRASIL", "RUA XV DE NOVEMBRO", "RUA SETE DE SETEMBRO",
           "AV PAULISTA", "RUA DO COMÉRCIO", "TRAVESSA SÃO JOSÉ", "RUA DA MATRIZ",
           "AV GETÚLIO VARGAS", "RUA PRESIDENTE JUSCELINO"]
GOODS = ["ARROZ", "FEIJÃO", "AÇÚCAR", "CAFÉ", "LEITE", "ÓLEO", "MACARRÃO", "FARINHA", "SABÃO",
         "DETERGENTE", "BISCOITO", "REFRIGERANTE", "CERVEJA", "ÁGUA MINERAL", "PÃO", "QUEIJO",
         "PRESUNTO", "IOGURTE", "SUCO", "CHOCOLATE", "XAMPU", "PAPEL HIGIÊNICO", "MAÇÃ", "LIMÃO"]
BRANDS = ["BOM DIA", "PRIMOR", "TIO JOÃO", "CAMIL", "UNIÃO", "PILÃO", "ITALAC", "NINHO",
          "LIZA", "ADRIA", "YPÊ", "MARILAN", "COCA", "SKOL", "CRYSTAL", "NESTLÉ", "DANONE"]
SIZES = ["1KG", "5KG", "500G", "200G", "1L", "2L", "350ML", "600ML", "12UN", "4UN"]
SECTIONS = ["MERCEARIA", "BEBIDAS", "LIMPEZA", "PADARIA", "FRIOS", "HIGIENE", "HORTIFRÚTI"]
UNITS = ["UN", "KG", "CX", "PCT"]
METHODS = ["DINHEIRO", "CARTÃO DÉBITO", "CARTÃO CRÉDITO", "PIX", "CREDIÁRIO"]
OPERATORS = ["CAIXA01", "CAIXA02", "CAIXA03", "CAIXA04", "GERENTE", "SUPERVISOR"]
QUANTITIES = [1.0, 1.0, 1.0, 1.0, 2.0, 2.0, 3.0, 6.0, 0.5, 0.25, 1.25, 0.75]
NOTES = [
    "Cliente prefere pagar no crediário; vencimento todo dia 10.",
    "Ligar antes de entregar: o portão fica fechado depois das 18h.",
    "Pediu para avisar quando chegar o café torrado da semana.",
    "Reclamou do troco errado no caixa 2; diferença de R$ 5,00 devolvida.",
    "Compra fiado só com autorização do gerente.",
    "Endereço de entrega diferente do cadastro: fundos do sobrado, campainha não funciona.",
    "Aniversário em março; oferecer o bolo da padaria com 10% de desconto.",
    "Cheque devolvido em 2017, conta já regularizada.",
    "Prefere receber as promoções pelo \"zap\", nunca por ligação.",
    "Entregar só com o filho, Sr. Antônio, que confere as notas.",
    "Alérgica a amendoim: conferir os ingredientes dos biscoitos da encomenda.",
    "Cliente antigo, da época da mercearia do Sr. Sebastião; trata pelo nome.",
    "Solicitou segunda via do cupom fiscal de uma compra do mês passado.",
    "Limite de crédito aumentado após seis meses de pagamentos em dia.",
    "Devolveu uma caixa de leite vencida; trocada na hora, sem custo.",
]

JPEG = b"\xff\xd8\xff\xe0\x00\x10JFIF\x00"
EPOCH = datetime.date(1899, 12, 30)  # day 0 of Access's dates
FIRST_DAY = (datetime.date(2015, 1, 5) - EPOCH).days
SALES_PER_DAY = 360
OPEN_SECONDS, DAY_SECONDS = 8 * 3600, 14 * 3600  # the shop opens at 8 and closes at 22


def money_text(value):
    sign = "-" if value < 0 else ""
    value = abs(value)
    return "%s%d.%04d" % (sign, value // 10000, value % 10000)


def date_text(value):
    day = int(value)
    seconds = int((value - day) * 86400 + 0.5)
    moment = datetime.datetime.combine(EPOCH, datetime.time()) + datetime.timedelta(
        days=day, seconds=seconds)
    return moment.strftime('"%Y-%m-%d %H:%M:%S"')


def quoted(value):
    return '"' + value.replace('"', '""') + '"'


def csv_format(kind):
    """How mdb-export -b hex -T '%Y-%m-%d %H:%M:%S' prints a value of this kind."""
    return {"long": str, "int": str, "byte": str, "money": money_text,
            "double": lambda v: "%.16g" % v, "datetime": date_text,
            "bool": lambda v: "1" if v else "0", "text": quoted, "memo": quoted,
            "ole": lambda v: '"' + v.hex().upper() + '"'}[kind]


class Shop:
    def __init__(self, seed, size):
        self.rng = random.Random(seed)
        self.size = size
        self.customers = max(50, size // 20000)
        self.products = min(20000, max(100, size // 15000))
        self.last_date = FIRST_DAY
        self.sentences = self.make_sentences()

    def make_sentences(self):
        """Note lines with their dates and sums, made once and picked from."""
        rng, lines = self.rng, []
        for _ in range(400):
            day = EPOCH + datetime.timedelta(days=FIRST_DAY - rng.randrange(3000))
            lines.append("%s - %s Atendido por %s, valor em aberto R$ %d,%02d." % (
                day.strftime("%d/%m/%Y"), rng.choice(NOTES), rng.choice(OPERATORS).title(),
                rng.randrange(2000), rng.randrange(100)))
        return lines

    def note(self, lines):
        count = len(self.sentences)
        return "\r\n".join(self.sentences[int(self.rng.random() * count)] for _ in range(lines))

    def customer_note(self, code):
        if code == 1:  # the oldest customer: a long history, 100,000 characters from 4M on
            return self.note(1000)[:min(100000, self.size // 40)]
        p = self.rng.random()
        if p < 0.40:
            return None
        if p < 0.70:
            return self.rng.choice(NOTES)
        if p < 0.95:
            return self.note(self.rng.randint(2, 25))
        return self.note(self.rng.randint(40, 200))

    def fill(self, tables, size_so_far):
        """Appends the rows to the tables (by name) until size_so_far() reaches the size."""
        rng = self.rng
        r = rng.random
        produtos, clientes = tables["Produtos"], tables["Clientes"]
        self.prices, self.descriptions = prices, descriptions = [0], [""]
        for code in range(1, self.products + 1):
            price = rng.randrange(50, 8000) * 100
            description = "%s %s %s" % (rng.choice(GOODS), rng.choice(BRANDS),
                                        rng.choice(SIZES))
            prices.append(price)
            descriptions.append(description)
            photo = None
            if r() < 0.25:  # a JPEG's bytes: as good as random to a compressor
                photo = JPEG + rng.randbytes(rng.randrange(800, 9000))
            cost = price * rng.randrange(50, 80) // 10000 * 100
            produtos.append((code, "789%010d" % code, description, rng.choice(UNITS),
                             rng.choice(SECTIONS), price, cost, float(rng.randrange(0, 500)),
                             r() < 0.95, FIRST_DAY - rng.randrange(3000) + 0.375, photo))
        for code in range(1, self.customers + 1):
            city, state = rng.choice(CITIES)
            clientes.append((
                code, "%s %s %s" % (rng.choice(FIRST), rng.choice(LAST), rng.choice(LAST)),
                "%011d" % rng.randrange(10**11),
                "(%02d) 9%04d-%04d" % (rng.randint(11, 99), rng.randrange(10**4),
                                       rng.randrange(10**4)),
                "%s, %d" % (rng.choice(STREETS), rng.randint(1, 3000)), city, state,
                FIRST_DAY - rng.randrange(3000) + rng.randrange(86400) / 86400,
                rng.choice((0, 1000000, 2500000, 5000000, 10000000)), r() < 0.9,
                self.customer_note(code)))
        self.sales(tables, size_so_far)

    def sales(self, tables, size_so_far):
        rng, r = self.rng, self.rng.random
        vendas, itens, pagamentos = tables["Vendas"], tables["ItensVenda"], tables["Pagamentos"]
        add_sale, add_item, add_payment = vendas.append, itens.append, pagamentos.append
        products, prices, descriptions = self.products, self.prices, self.descriptions
        customers = self.customers
        sale = payment = 0
        step = DAY_SECONDS / SALES_PER_DAY
        while sale % 8 or size_so_far() < self.size:
            sale += 1
            day, slot = divmod(sale, SALES_PER_DAY)
            when = FIRST_DAY + day + (OPEN_SECONDS + (slot + r()) * step) // 1 / 86400
            total = 0
            for item in range(1, 2 + int(r() * r() * 14)):
                product = 1 + int(r() * products)
                quantity = QUANTITIES[int(r() * 12)]
                line = int(quantity * prices[product] / 100 + 0.5) * 100  # in whole cents
                total += line
                add_item((sale, item, product, descriptions[product], quantity, prices[product],
                          line))
            discount = 0 if r() < 0.9 else total // 2000 * 100
            cancelled = r() < 0.01
            note = None
            if r() < 0.03:
                note = "Troca: " + NOTES[int(r() * len(NOTES))] if r() < 0.8 else self.note(4)
            add_sale((sale, when, 1 + int(r() * customers) if r() < 0.35 else None,
                      OPERATORS[int(r() * 6)], 1 + int(r() * 4), total - discount, discount,
                      cancelled, note))
            due = total - discount
            amounts = [due // 2, due - due // 2] if r() < 0.1 and due > 200000 else [due]
            for amount in amounts:
                payment += 1
                method = METHODS[int(r() * 5)]
                add_payment((payment, sale, method, amount,
                             1 + int(r() * 6) if method == "CARTÃO CRÉDITO" else 1,
                             None if method == "DINHEIRO" else "%06d" % int(r() * 1e6), when))
        self.last_date = FIRST_DAY + sale // SALES_PER_DAY + 1

"""The function cases of the judge workbook.

Each case is a formula as typed (without "="), or a pair of a formula and
its expected value for the functions the reference spreadsheet program
lacks; every other case is compared with that program's own result (see
known_differences.py for where it departs from the definitions). The data
the formulas read is laid out in DATA below.
"""

# Sheet "Data": (cell, value). Strings starting with "=" are formulas; a
# Python str is a text cell, bool a logical, int/float a number.
DATA = [
    # A1:A8 statistics sample
    ("A1", 2), ("A2", 4), ("A3", 4), ("A4", 4), ("A5", 5), ("A6", 5), ("A7", 7), ("A8", 9),
    # B1:B6 mixed kinds: number, text "2", TRUE, empty, 5, empty text
    ("B1", 1), ("B2", "2"), ("B3", True), ("B5", 5), ("B6", '=""'),
    # C1:C5 words
    ("C1", "Banana"), ("C2", "bob"), ("C3", 5), ("C4", "5"), ("C5", "apple"),
    # D1:E4 a lookup table
    ("D1", 1), ("E1", "a"), ("D2", 2), ("E2", "b"), ("D3", 3), ("E3", "c"), ("D4", 4), ("E4", "d"),
    # F1:G6 criteria and values
    ("F1", "x"), ("F2", "y"), ("F3", "x"), ("F4", "y"), ("F5", "x"), ("F6", "z"),
    ("G1", 10), ("G2", 20), ("G3", 30), ("G4", 40), ("G5", 50), ("G6", 60),
    # H1:H4 dates (2024-03-04 Monday, 2024-03-05, 2024-12-25, 2024-01-01)
    ("H1", 45355), ("H2", 45356), ("H3", 45651), ("H4", 45292),
    # I1:I6 cash flows
    ("I1", -70000), ("I2", 12000), ("I3", 15000), ("I4", 18000), ("I5", 21000), ("I6", 26000),
    # K1:L3 regression pairs
    ("K1", 3), ("K2", 5), ("K3", 7), ("L1", 1), ("L2", 2), ("L3", 3),
    # M1:M4 ascending, N1:N4 descending
    ("M1", 10), ("M2", 20), ("M3", 30), ("M4", 40),
    ("N1", 40), ("N2", 30), ("N3", 20), ("N4", 10),
    # O1:O3 texts for joins
    ("O1", "one"), ("O2", ""), ("O3", "three"),
    # P1: an error cell, P2: a number
    ("P1", "=1/0"), ("P2", 7),
]

# Sheet "Sub": SUBTOTAL data, row 2 hidden.
SUB = [("A1", 1), ("A2", 2), ("A3", "=SUBTOTAL(9,A1:A2)"), ("A4", 4)]
SUB_HIDDEN_ROWS = [2]

CASES = [
    # ---- value rules: arithmetic on texts, ordering, General rendering ----
    '"5"+1', '"abc"+1', 'TRUE+TRUE', '""&1.5', '"12%"+0', '"1,000"+0', '"1 1/2"+0', '"(42)"+0',
    '"$5"+0', '"2024-03-05"+0', '"5 PM"+0', '"1,23"+0', '"$-5"+0',
    '1<"1"', 'TRUE>"zzz"', '"a"="A"', '"apple"<"Banana"', '#N/A>1', 'Data!B4=0', 'Data!B4=""',
    '""&1/3', '""&1E+20', '""&123456789012345678', '""&-0.5', '""&1E+15', '""&0.00001', '""&(0.1+0.2)',
    '""&1E+19', '""&TRUE',
    # ---- operators ----
    '1+2*3', '(1+2)*3', '2^3^2', '-2^2', '10%', '1+2&3', '0.1+0.2-0.3', '(0.1+0.2-0.3)*1',
    '1/0', '0^0', '0^-1', '(-8)^(1/3)', '(-8)^0.5', 'Data!B4', 'Data!B4+1', '"a"&Data!B4',
    # ---- mathematics ----
    'ABS(-2.5)', 'SIGN(-3)', 'SIGN(0)', 'SQRT(16)', 'SQRT(-1)', 'EXP(1)', 'LN(10)', 'LN(0)',
    'LOG10(1000)', 'LOG(8,2)', 'LOG(100)', 'LOG(8,1)', 'LOG(-1)', 'PI()', 'SIN(PI()/6)', 'COS(1)',
    'TAN(0.5)', 'ASIN(0.5)', 'ASIN(2)', 'ACOS(-1)', 'ATAN(1)', 'SINH(1)', 'COSH(1)', 'TANH(0.5)',
    'ATAN2(1,1)', 'ATAN2(0,0)', 'ATAN2(-1,0)', 'RADIANS(180)', 'DEGREES(PI())', 'POWER(2,10)', 'POWER(0,0)',
    'ROUND(2.675,2)', 'ROUND(-2.5,0)', 'ROUND(1250,-2)', 'ROUND(1.005,2)', 'ROUNDUP(3.2,0)', 'ROUNDUP(-3.2,0)',
    'ROUNDUP(0.1+0.2,1)', 'ROUNDDOWN(-3.9,0)', 'ROUNDDOWN(1.005,3)', 'INT(-8.9)', 'INT(8.9)', 'TRUNC(-8.9)',
    'TRUNC(3.14159,2)', 'MOD(-3,2)', 'MOD(3,-2)', 'MOD(3,0)', 'MOD(10.5,3)', 'QUOTIENT(-7,2)', 'QUOTIENT(7,0)',
    'CEILING(2.5,1)', 'CEILING(-2.5,-2)', 'CEILING(2.5,-1)', 'CEILING(0.3,0.1)', 'FLOOR(2.5,1)', 'FLOOR(-2.5,-2)',
    'FLOOR(3,0)', 'FLOOR(0.3,0.1)', 'CEILING.MATH(-2.5)', 'CEILING.MATH(-2.5,1,1)', 'CEILING.MATH(4.1,2)',
    'FLOOR.MATH(-2.5)', 'FLOOR.MATH(-2.5,1,1)', 'FLOOR.MATH(7.9,3)', 'MROUND(10,3)', 'MROUND(10,-3)',
    'MROUND(-10,-3)', 'EVEN(1.5)', 'EVEN(-1)', 'EVEN(0)', 'ODD(2)', 'ODD(0)', 'ODD(-1.5)', 'FACT(5)', 'FACT(5.9)',
    'FACT(-1)', 'FACT(0)', 'COMBIN(8,2)', 'COMBIN(2,3)', 'PERMUT(5,3)', 'PERMUT(2,3)', 'GCD(12,18)', 'GCD(7)',
    'GCD(0,5)', 'GCD(-2,4)', 'LCM(4,6)', 'LCM(0,5)', 'LCM(3,4,5)', 'RAND()<1', 'RAND()>=0', 'RANDBETWEEN(3,3)',
    'RANDBETWEEN(5,1)',
    # ---- aggregates and statistics ----
    'SUM(1,"2",TRUE)', 'SUM(Data!B1:B6)', 'SUM(Data!A:A)', 'SUM()', 'SUM(Data!A1:A8,Data!P1)', 'SUM("x")',
    'SUMSQ(3,4)', 'SUMSQ(Data!K1:K3)', 'PRODUCT(Data!B1:B6)', 'PRODUCT(2,"3")', 'SUMPRODUCT(Data!K1:K3,Data!L1:L3)',
    'SUMPRODUCT({1,2},{4,5,6})', 'SUMPRODUCT(Data!K1:K3)',
    'SUMIF(Data!F1:F6,"x",Data!G1:G6)', 'SUMIF(Data!G1:G6,">25")', 'SUMIF(Data!F1:F6,"x",Data!G1)',
    'SUMIF(Data!C1:C5,5,Data!G1:G5)', 'SUMIFS(Data!G1:G6,Data!F1:F6,"x",Data!G1:G6,">15")',
    'SUMIFS(Data!G1:G6,Data!F1:F5,"x")', 'SUBTOTAL(9,Sub!A1:A4)', 'SUBTOTAL(109,Sub!A1:A4)', 'SUBTOTAL(3,Sub!A1:A4)',
    'SUBTOTAL(103,Sub!A1:A4)', 'SUBTOTAL(1,Data!A1:A8)', 'SUBTOTAL(4,Data!A1:A8)', 'SUBTOTAL(7,Data!A1:A8)',
    'SUBTOTAL(12,Data!A1:A8)', 'AVERAGE(Data!A1:A8)', 'AVERAGE(Data!B1:B6)', 'AVERAGE(Data!O1:O3)',
    'AVERAGEA(Data!B1:B5)', 'AVERAGEIF(Data!F1:F6,"x",Data!G1:G6)', 'AVERAGEIF(Data!F1:F6,"q",Data!G1:G6)',
    'AVERAGEIFS(Data!G1:G6,Data!F1:F6,"<>x")', 'COUNT(Data!B1:B6)', 'COUNT(1,"2","x",TRUE)', 'COUNT(Data!A:A)',
    'COUNTA(Data!B1:B6)', 'COUNTA(Data!C:C)', 'COUNTA(1,)', 'COUNTBLANK(Data!B1:B6)', 'COUNTBLANK(Data!D:D)',
    'COUNTIF(Data!C1:C5,"<>")', 'COUNTIF(Data!B1:B6,"")', 'COUNTIF(Data!C1:C5,5)', 'COUNTIF(Data!C1:C5,"b*")',
    'COUNTIF(Data!C1:C5,"?ob")', 'COUNTIF(Data!A1:A8,">4")', 'COUNTIF(Data!A1:A8,"<=4")', 'COUNTIF(Data!A1:A8,4)',
    'COUNTIF(Data!C1:C5,"banana")', 'COUNTIF(Data!D:D,"")', 'COUNTIF(Data!B1:B6,TRUE)', 'COUNTIF(Data!A1:A8,"<>4")',
    'COUNTIFS(Data!F1:F6,"x",Data!G1:G6,">20")', 'COUNTIFS(Data!F1:F6,"y")', 'MIN(Data!A1:A8)', 'MIN(Data!O1:O3)',
    'MAX(Data!A1:A8)', 'MAX(-1,"-3")', 'MINIFS(Data!G1:G6,Data!F1:F6,"y")', 'MAXIFS(Data!G1:G6,Data!F1:F6,"x")',
    'MAXIFS(Data!G1:G6,Data!F1:F6,"q")', 'MEDIAN(Data!A1:A8)', 'MEDIAN(3,1,2)', 'MODE(Data!A1:A8)', 'MODE(1,2,3)',
    'MODE.SNGL(5,1,1,5)', 'STDEV(Data!A1:A8)', 'STDEV.S(Data!A1:A8)', 'STDEVP(Data!A1:A8)', 'STDEV.P(Data!A1:A8)',
    'STDEV(1)', 'VAR(Data!A1:A8)', 'VAR.S(Data!A1:A8)', 'VARP(Data!A1:A8)', 'VAR.P(Data!A1:A8)', 'VARP(3)',
    'LARGE(Data!A1:A8,2)', 'LARGE(Data!A1:A8,9)', 'SMALL(Data!A1:A8,1)', 'SMALL(Data!A1:A8,0)',
    'RANK(4,Data!A1:A8)', 'RANK(4,Data!A1:A8,1)', 'RANK.EQ(9,Data!A1:A8)', 'RANK.AVG(4,Data!A1:A8)', 'RANK(3,Data!A1:A8)',
    'PERCENTILE(Data!A1:A8,0.3)', 'PERCENTILE.INC(Data!A1:A8,1)', 'PERCENTILE(Data!A1:A8,1.1)',
    'QUARTILE(Data!A1:A8,1)', 'QUARTILE.INC(Data!A1:A8,3)', 'QUARTILE(Data!A1:A8,5)',
    'CORREL(Data!K1:K3,Data!L1:L3)', 'PEARSON(Data!A1:A3,Data!L1:L3)', 'CORREL({1,1},{2,4})', 'SLOPE(Data!K1:K3,Data!L1:L3)',
    'INTERCEPT(Data!K1:K3,Data!L1:L3)', 'SLOPE({1,2},{3,3})', 'GEOMEAN(2,8)', 'GEOMEAN(0,8)', 'GEOMEAN(Data!A1:A8)',
    'AVEDEV(Data!A1:A8)', 'AVEDEV(1,2,3,4)',
    # ---- logic ----
    'IF(TRUE,1,2)', 'IF(0,1,2)', 'IF(FALSE,1)', 'IF(TRUE,,1)', 'IF("maybe",1,2)', 'IF(Data!P1,1,2)', 'IF("true",1,2)',
    'IFS(FALSE,1,TRUE,2)', 'IFS(FALSE,1)', 'IFERROR(1/0,"x")', 'IFERROR(5,"x")', 'IFNA(NA(),"x")', 'IFNA(1/0,"x")',
    'SWITCH(2,1,"a",2,"b","z")', 'SWITCH(9,1,"a","z")', 'SWITCH(9,1,"a")', 'SWITCH("B","a",1,"b",2)',
    'AND(TRUE,1)', 'AND(TRUE,0)', 'AND(Data!B1:B6)', 'AND(Data!O1:O3)', 'OR(FALSE,0)', 'OR(Data!B1:B6)',
    'XOR(TRUE,TRUE,TRUE)', 'XOR(TRUE,FALSE,TRUE)', 'NOT(0)', 'NOT("x")', 'TRUE()', 'FALSE()', 'CHOOSE(2,"a","b")',
    'CHOOSE(3,"a","b")', 'CHOOSE(1.9,"a","b")', 'SUM(CHOOSE(2,Data!K1:K3,Data!L1:L3))',
    # ---- information ----
    'ISBLANK(Data!B4)', 'ISBLANK(Data!B6)', 'ISBLANK("")', 'ISFORMULA(Data!B6)', 'ISFORMULA(Data!B1)', 'ISREF(Data!A1)',
    'ISREF(1)', 'TYPE(1)', 'TYPE("a")', 'TYPE(TRUE)', 'TYPE(1/0)', 'TYPE({1,2})', 'ISNUMBER(1)', 'ISNUMBER("1")',
    'ISTEXT("a")', 'ISTEXT(1)', 'ISNONTEXT(1)', 'ISNONTEXT(Data!B4)', 'ISLOGICAL(TRUE)', 'ISLOGICAL(1)', 'ISERROR(1/0)',
    'ISERROR(1)', 'ISERR(NA())', 'ISERR(1/0)', 'ISNA(NA())', 'ISNA(1/0)', 'ISEVEN(2.5)', 'ISEVEN(-3)', 'ISODD(3)',
    'ISODD(0)', 'NA()', 'ERROR.TYPE(1/0)', 'ERROR.TYPE(NA())', 'ERROR.TYPE(1)', 'N(5)', 'N(TRUE)', 'N("7")', 'T("a")',
    'T(1)', 'N(Data!P2)',
    # ---- finance ----
    'PMT(0.08/12,10,10000)', 'PMT(0,10,1000)', 'PMT(0.05,10,-1000,0,1)', 'FV(0.06/12,10,-200,-500,1)', 'FV(0,10,-100)',
    'PV(0.08/12,240,500)', 'PV(0.05,10,-100,1000,1)', 'NPER(0.01,-100,-1000,10000,1)', 'NPER(0,-100,1000)',
    'NPER(0.01,100,1000,10000)', 'IPMT(0.1/12,1,36,8000)', 'IPMT(0.1,3,3,8000)', 'IPMT(0.1,1,3,8000,0,1)',
    'IPMT(0.1,2,3,8000,0,1)', 'IPMT(0.1,4,3,8000)', 'PPMT(0.1/12,1,24,2000)', 'PPMT(0.08,10,10,200000)',
    'RATE(48,-200,8000)', 'RATE(10,-100,1000,0,1)', 'RATE(10,100,1000)', 'NPV(0.1,-10000,3000,4200,6800)',
    'NPV(0.08,Data!I2:I6)+Data!I1', 'IRR(Data!I1:I6)', 'IRR(Data!I1:I4,-0.1)', 'IRR({100,200})', 'SLN(30000,7500,10)',
    'SLN(1,0,0)', 'EFFECT(0.0525,4)', 'EFFECT(0.05,0.5)', 'NOMINAL(0.053543,4)', 'NOMINAL(-1,4)',
    # ---- text ----
    'CONCATENATE("a",1.5,TRUE)', 'CONCATENATE("x",Data!B4,"y")', 'CONCAT(Data!O1:O3)', 'CONCAT(Data!D1:E2)',
    'TEXTJOIN("-",TRUE,Data!O1:O3)', 'TEXTJOIN("-",FALSE,Data!O1:O3)', 'TEXTJOIN(", ",TRUE,"a",Data!B4,"b")',
    'LEFT("abc")', 'LEFT("abc",2)', 'LEFT("abc",-1)', 'LEFTB("abc",2)', 'RIGHT("abc",2)', 'RIGHT("abc",10)',
    'RIGHTB("abc",1)', 'MID("abcdef",2,3)', 'MID("abc",5,2)', 'MID("abc",0,2)', 'MIDB("abcdef",3,2)', 'LEN("abc")',
    'LEN("")', 'LEN(12.5)', 'LENB("abc")', 'TRIM("  a   b  ")', 'UPPER("abc é")', 'LOWER("ÀBC")',
    'PROPER("hello wORLD 2nd")', 'FIND("B","abcB")', 'FIND("z","abc")', 'FIND("","abc",2)', 'FINDB("c","abc")',
    'SEARCH("B","abcB")', 'SEARCH("c?b","abcxb")', 'SEARCH("~*","a*b")', 'SEARCH("z","abc")', 'SEARCHB("b","abc")',
    'SUBSTITUTE("a-b-c","-","+")', 'SUBSTITUTE("a-b-c","-","+",2)', 'SUBSTITUTE("abc","","x")',
    'SUBSTITUTE("a-b","-","+",0)', 'REPLACE("abcdef",2,3,"X")', 'REPLACE("abc",9,1,"X")', 'REPLACEB("abcdef",1,2,"Z")',
    'REPT("ab",3)', 'REPT("ab",0)', 'REPT("ab",-1)', 'EXACT("a","A")', 'EXACT("a","a")', 'CHAR(65)', 'CHAR(128)',
    'CHAR(0)', 'CHAR(233)', 'CODE("A")', 'CODE("€")', 'CODE("")', 'UNICHAR(1046)', 'UNICHAR(0)', 'UNICODE("€")',
    'UNICODE("")', 'CLEAN("a"&CHAR(9)&"b")', 'VALUE("1 1/2")', 'VALUE("12%")', 'VALUE("abc")', 'VALUE("$1,234.50")',
    'VALUE(5)', 'NUMBERVALUE("1.234,5",",",".")', 'NUMBERVALUE("50%")', 'NUMBERVALUE("12a")', 'NUMBERVALUE(" 1 000 ")',
    'TEXT(0.5,"0%")', 'TEXT("1.5","0.00")', 'TEXT(1234.5,"#,##0.00")', 'TEXT(45356,"yyyy-mm-dd")',
    'TEXT(0.75,"h:mm AM/PM")', 'TEXT(-1,"0;(0)")', 'TEXT(0,"0.00E+00")', 'TEXT(12345,"0.00E+00")', 'TEXT(1/3,"# ?/?")',
    'TEXT(1.5,"General")', 'TEXT("abc","0")', 'TEXT(45356.5,"d-mmm-yy h:mm")', 'TEXT(3,"00")',
    'FIXED(1234.567,1)', 'FIXED(-1234.567,2,TRUE)', 'FIXED(1234.567,-2)', 'FIXED(2.675,2)', 'FIXED(1234.5)',
    'DOLLAR(1234.567)', 'DOLLAR(1234.567,0)', 'DOLLAR(-1234.567,1)',
    ('TEXTBEFORE("a-b-c","-")', "a"), ('TEXTBEFORE("a-b-c","-",-1)', "a-b"), ('TEXTBEFORE("abc","-")', "#N/A"),
    ('TEXTBEFORE("a-b","-",0)', "#VALUE!"), ('TEXTAFTER("a-b-c","-",2)', "c"), ('TEXTAFTER("a-b-c","-",-1)', "c"),
    ('TEXTAFTER("abc","")', "abc"),
    # ---- dates and times ----
    'DATE(2024,3,5)', 'DATE(2023,15,5)', 'DATE(2024,3,0)', 'DATE(99,1,1)', 'DATE(10000,1,1)', 'DATE(2024,-1,1)',
    'TIME(14,30,0)', 'TIME(25,0,0)', 'TIME(0,-1,0)', 'TIME(0,90,0)', 'YEAR(45356)', 'YEAR("2024-03-05")',
    'YEAR(-1)', 'MONTH(45356.75)', 'DAY(45356)', 'DAY("5-Mar-24")', 'HOUR(0.75)', 'HOUR("14:30")',
    'MINUTE(0.5+30/1440)', 'SECOND(12/86400)', 'SECOND("2:30:15 PM")', 'WEEKDAY(1)', 'WEEKDAY(1,4)',
    'WEEKDAY(45356,2)', 'WEEKDAY(45356,3)', 'WEEKDAY(45356,11)', 'WEEKDAY(45356,16)', 'WEEKDAY(-1)',
    'WEEKNUM(45298)', 'WEEKNUM(45298,2)', 'WEEKNUM(45292,21)', 'WEEKNUM(45356,3)', 'ISOWEEKNUM(44197)',
    'ISOWEEKNUM(45292)', 'ISOWEEKNUM(45656)', 'EDATE(45322,1)', 'EDATE(45356,-14)', 'EOMONTH(45356,0)',
    'EOMONTH(45356,-1)', 'EOMONTH("2024-01-15",1)', 'DATEDIF(44957,45356,"d")', 'DATEDIF(44957,45356,"m")',
    'DATEDIF(44957,45356,"y")', 'DATEDIF(44957,45356,"ym")', 'DATEDIF(44957,45356,"md")', 'DATEDIF(44957,45356,"yd")',
    'DATEDIF(45356,44957,"d")', 'DATEDIF(44957,45356,"w")', 'DAYS(45356,45292)', 'DAYS("2024-03-05","2024-01-01")',
    'DAYS360(45322,45382)', 'DAYS360(45351,45382)', 'DAYS360(45351,45382,TRUE)', 'DAYS360(45292,45382)',
    'YEARFRAC(45292,45474)', 'YEARFRAC(45292,45474,1)', 'YEARFRAC(45474,45292,3)', 'YEARFRAC(44957,45356,1)',
    'YEARFRAC(45292,45356,2)', 'YEARFRAC(45292,45356,4)', 'YEARFRAC(45292,45356,5)', 'DATEVALUE("2024-03-05")',
    'DATEVALUE("March 5, 2024")', 'DATEVALUE("3/5/2024 14:30")', 'DATEVALUE("nope")', 'TIMEVALUE("14:30")',
    'TIMEVALUE("2:30:15 PM")', 'TIMEVALUE("nope")', 'TODAY()=INT(NOW())', 'NOW()>45000',
    'NETWORKDAYS(Data!H1,45366)', 'NETWORKDAYS(Data!H1,45366,Data!H2)', 'NETWORKDAYS(45366,Data!H1)',
    'WORKDAY(45355,5)', 'WORKDAY(45366,-5)', 'WORKDAY(45355,5,Data!H2:H3)', 'WORKDAY(45355,100)',
    # ---- lookup and reference ----
    'VLOOKUP(2.5,{1,"a";2,"b";3,"c"},2)', 'VLOOKUP(2.5,{1,"a";2,"b";3,"c"},2,FALSE)', 'VLOOKUP(3,Data!D1:E4,2,FALSE)',
    'VLOOKUP("C",Data!E1:E4,1,FALSE)', 'VLOOKUP(2,Data!D1:E4,3,FALSE)', 'VLOOKUP(2,Data!D1:E4,0)',
    'VLOOKUP("b*",Data!C1:C5,1,FALSE)', 'VLOOKUP(0,Data!D1:E4,2)', 'VLOOKUP(99,Data!D1:E4,2)',
    'HLOOKUP(2,{1,2,3;"x","y","z"},2)', 'HLOOKUP(2.5,{1,2,3;"x","y","z"},2,FALSE)', 'LOOKUP(2.5,Data!D1:D4,Data!E1:E4)',
    'LOOKUP(3,Data!D1:E4)', 'LOOKUP(0,Data!D1:D4,Data!E1:E4)', 'LOOKUP("c",Data!E1:E4,Data!D1:D4)',
    'MATCH(25,Data!M1:M4)', 'MATCH(25,Data!N1:N4,-1)', 'MATCH("B?",{"ax";"by"},0)', 'MATCH(30,Data!M1:M4,0)',
    'MATCH(5,Data!M1:M4)', 'MATCH("x",Data!F1:F6,0)', 'MATCH(1,Data!D1:E4,0)',
    'INDEX(Data!D1:E4,2,2)', 'INDEX(Data!D1:E4,5,1)', 'INDEX(Data!D1:D4,3)', 'INDEX(Data!D1:E1,2)',
    'SUM(INDEX(Data!D1:E4,0,1))', 'INDEX({1,2;3,4},2,1)', 'INDEX(Data!D1:E4,-1,1)',
    'SUM(OFFSET(Data!D1,1,0,2,1))', 'OFFSET(Data!D1,2,1)', 'OFFSET(Data!D1,-1,0)', 'ROWS(OFFSET(Data!A1,0,0,3,2))',
    'INDIRECT("Data!E"&2)', 'SUM(INDIRECT("Data!A1:A8"))', 'INDIRECT("nonsense!!")', 'ROW()', 'ROW(Data!C5)',
    'ROW(Data!A3:A9)', 'COLUMN()', 'COLUMN(Data!C5)', 'ROWS(Data!D1:E4)', 'ROWS({1,2;3,4;5,6})', 'COLUMNS(Data!D1:E4)',
    'COLUMNS(5)', 'ADDRESS(2,3)', 'ADDRESS(2,3,2)', 'ADDRESS(2,3,3)', 'ADDRESS(2,3,4)', 'ADDRESS(2,3,1,FALSE)',
    'ADDRESS(2,3,4,FALSE)', 'ADDRESS(2,3,1,TRUE,"My Sheet")', 'ADDRESS(2,3,1,TRUE,"Data")', 'ADDRESS(0,3)',
    'ADDRESS(1,16385)', 'TRANSPOSE(Data!D1:D4)', 'INDEX(TRANSPOSE(Data!D1:E4),2,3)', 'SUM(TRANSPOSE(Data!K1:K3))',
    # ---- more ordinary cases across the library ----
    'TEXT(1234.567,"$#,##0.00")', 'TEXT(-1234.567,"#,##0.00;(#,##0.00)")', 'TEXT(0.125,"0.0%")',
    'TEXT(45356,"dddd, mmmm d, yyyy")', 'TEXT(45356,"mmm d")', 'TEXT(1.75,"[h]:mm")', 'TEXT(0.5,"hh:mm:ss")',
    'TEXT(1234567,"#,##0,")', 'TEXT(5,"000")', 'TEXT(12.5,"# ??/??")', 'TEXT(-5,"0;-0;""zero""")',
    'TEXT(0,"0;-0;""zero""")', 'TEXT(123456789,"General")', 'TEXT(Data!B4,"0.0")', 'TEXT(0.000012345,"General")',
    'SUMPRODUCT((Data!F1:F6="x")*Data!G1:G6)', 'SUMPRODUCT(--(Data!A1:A8>4))', 'INDEX(Data!E1:E4,MATCH(3,Data!D1:D4,0))',
    'COUNTIFS(Data!A1:A8,">=4",Data!A1:A8,"<=5")', 'SUMIF(Data!C1:C5,"b*",Data!G1:G5)',
    'AVERAGEIFS(Data!G1:G6,Data!F1:F6,"x",Data!G1:G6,"<50")', 'VLOOKUP("APPLE",Data!C1:C5,1,FALSE)',
    'HLOOKUP("b",{"a","b";1,2},2,FALSE)', 'MATCH(TRUE,{FALSE,TRUE},0)', 'IFERROR(Data!P1,"bad")', 'ISERROR(Data!P1)',
    'SUM(Data!P2,Data!P2)', 'ROUND(-1.005,2)', 'ROUNDUP(-0.0001,2)', 'MOD(-7,-3)', 'MOD(7.5,2)', 'INT(-0.5)',
    'TRUNC(-0.5)', 'EXP(710)', 'FACT(170)', 'COMBIN(10,5)', 'POWER(2,0.5)', 'POWER(-2,3)', '(-27)^(1/3)', 'SQRT(2)^2',
    'ABS("-3")', 'TRIM(" a ")', 'SUBSTITUTE("aaa","a","b",3)', 'REPLACE("abc",2,0,"X")', 'SEARCH("*c","abcd")',
    'MID("αβγδ",2,2)', 'LEN("αβγ")', 'EXACT("a","a ")', 'VALUE("1E3")', 'VALUE("(42)")', 'VALUE("2024-03-05")',
    'VALUE("14:30")', 'NUMBERVALUE("1,5",",")', 'DATE(2024,2,30)', 'DATE(1900,3,1)', 'DATE(2024,13,1)',
    'EDATE(45351,12)', 'EOMONTH(45351,12)', 'DAYS360(45351,45716)', 'NETWORKDAYS(45355,45355)', 'WORKDAY(45360,1)',
    'WEEKNUM(45657)', 'ISOWEEKNUM(45657)', 'IF(Data!B4,1,2)', 'NOT(Data!B4)', 'ISTEXT(Data!B2)', 'ISLOGICAL(Data!B3)',
    'ISBLANK(Data!Z99)', 'N(Data!C1)', 'T(Data!C1)', 'FV(0.05,10,0,-1000)', 'PV(0,10,-100)', 'NPER(0.05,-100,1000)',
    'PMT(0.05/12,360,-200000)', 'RATE(360,-1073.64,200000)', 'IRR({-100,110})', 'NPV(0,1,2,3)', 'SLN(10000,1000,5)',
    'EFFECT(0.1,12)', 'NOMINAL(0.1,12)', 'STDEV(2,4)', 'VAR.P(1,2,3,4)', 'MEDIAN(Data!B1:B6)',
    'PERCENTILE({1,2,3,4,5},0.5)', 'QUARTILE({1,2,3,4,5},0)', 'RANK.AVG(5,Data!A1:A8,1)', 'AVEDEV({1,1,1})',
    'CORREL(Data!A1:A3,Data!K1:K3)', 'OFFSET(Data!A1,1,1,1,1)', 'ROWS(Data!A:A)', 'COLUMNS(Data!1:1)',
    'ADDRESS(1048576,16384)', 'INDIRECT("Data!B"&3)', 'SUM( 1 , 2 )', '2^-1', '-(-3)', '"a""b"', 'LEN("a""b")',
    '{1,2;3,4}', 'Data!A1:A8', 'TEXTJOIN("-",FALSE,Data!B3:B5)', 'VLOOKUP(4,Data!D:E,2,FALSE)',
    'HLOOKUP("x",Data!F1:G6,2,FALSE)', 'SUBTOTAL(2,Data!P1:P2)', 'SUBTOTAL(3,Data!P1:P2)', 'VLOOKUP(3.5,Data!D1:E4,2,TRUE)', 'SUM(Data!A1:A8)/COUNT(Data!A1:A8)=AVERAGE(Data!A1:A8)',
    # Functions the reference program lacks: checked against their definitions.
    ('XLOOKUP(3,Data!D1:D4,Data!E1:E4)', "c"), ('XLOOKUP(9,Data!D1:D4,Data!E1:E4)', "#N/A"),
    ('XLOOKUP(9,Data!D1:D4,Data!E1:E4,"none")', "none"), ('XLOOKUP(2.5,Data!D1:D4,Data!E1:E4,,1)', "c"),
    ('XLOOKUP(2.5,Data!D1:D4,Data!E1:E4,,-1)', "b"), ('XLOOKUP("b*",Data!C1:C5,Data!G1:G5,,2)', 10),
    ('XLOOKUP("x",Data!F1:F6,Data!G1:G6,,0,-1)', 50), ('XLOOKUP(25,Data!M1:M4,Data!N1:N4,,1,2)', 20),
    ('XMATCH(30,Data!M1:M4)', 3), ('XMATCH(25,Data!M1:M4,-1)', 2), ('XMATCH(25,Data!N1:N4,1,-2)', 2),
    ('XMATCH(5,Data!M1:M4)', "#N/A"), ('XMATCH(1,Data!M1:M4,3)', "#VALUE!"),
    ('SUM(SEQUENCE(3,2))', 21), ('SEQUENCE(0)', "#CALC!"), ('INDEX(SEQUENCE(3,2,10,5),3,2)', 35),
    ('ROWS(UNIQUE({1;2;1;3}))', 3), ('ROWS(UNIQUE({1;2;1;3},FALSE,TRUE))', 2), ('INDEX(UNIQUE(Data!F1:F6),3)', "z"),
    ('INDEX(SORT(Data!D1:E4,1,-1),1,2)', "d"), ('INDEX(SORT(Data!C1:C5),1)', 5), ('SORT(Data!D1:E4,3)', "#VALUE!"),
    ('FILTER(Data!E1:E4,Data!D1:D4>5)', "#CALC!"), ('FILTER(Data!E1:E4,Data!D1:D4>5,"none")', "none"),
    ('SUM(FILTER(Data!G1:G6,Data!F1:F6="x"))', 90), ('ROWS(FILTER(Data!D1:E4,Data!D1:D4>=3))', 2),
]

# A second workbook in the 1904 date system.
CASES_1904 = [
    'DATE(2024,3,5)', 'DATE(1904,1,1)', 'YEAR(0)', 'MONTH(0)', 'DAY(0)', 'YEAR("2024-03-05")',
    'DATEVALUE("2024-03-05")', 'WEEKDAY(0)', 'EOMONTH(0,0)', 'EDATE(0,13)', 'TODAY()=INT(NOW())', '"2024-03-05"+0',
    'DATEDIF(0,366,"d")', 'NETWORKDAYS(0,13)', 'TEXT(0,"yyyy-mm-dd")', 'ISOWEEKNUM(0)', 'DAYS360(0,59)',
    'YEARFRAC(0,366,1)', 'WORKDAY(0,3)', 'VALUE("2024-03-05")', 'TEXT("2024-03-05","d mmm yyyy")',
]

# Every function of the library, to check that each has a case.
FUNCTIONS = ['ABS', 'SIGN', 'SQRT', 'EXP', 'LN', 'LOG10', 'LOG', 'PI', 'SIN', 'COS', 'TAN', 'ASIN', 'ACOS', 'ATAN', 'SINH', 'COSH', 'TANH', 'ATAN2', 'RADIANS', 'DEGREES', 'POWER', 'ROUND', 'ROUNDUP', 'ROUNDDOWN', 'INT', 'TRUNC', 'MOD', 'QUOTIENT', 'CEILING', 'FLOOR', 'CEILING.MATH', 'FLOOR.MATH', 'MROUND', 'EVEN', 'ODD', 'FACT', 'COMBIN', 'PERMUT', 'GCD', 'LCM', 'RAND', 'RANDBETWEEN', 'SUM', 'SUMSQ', 'PRODUCT', 'SUMPRODUCT', 'SUMIF', 'SUMIFS', 'SUBTOTAL', 'AVERAGE', 'AVERAGEA', 'AVERAGEIF', 'AVERAGEIFS', 'COUNT', 'COUNTA', 'COUNTBLANK', 'COUNTIF', 'COUNTIFS', 'MIN', 'MAX', 'MINIFS', 'MAXIFS', 'MEDIAN', 'MODE', 'MODE.SNGL', 'STDEV', 'STDEV.S', 'STDEVP', 'STDEV.P', 'VAR', 'VAR.S', 'VARP', 'VAR.P', 'LARGE', 'SMALL', 'RANK', 'RANK.EQ', 'RANK.AVG', 'PERCENTILE', 'PERCENTILE.INC', 'QUARTILE', 'QUARTILE.INC', 'CORREL', 'PEARSON', 'SLOPE', 'INTERCEPT', 'GEOMEAN', 'AVEDEV', 'IF', 'IFS', 'IFERROR', 'IFNA', 'SWITCH', 'AND', 'OR', 'XOR', 'NOT', 'TRUE', 'FALSE', 'CHOOSE', 'ISBLANK', 'ISFORMULA', 'ISREF', 'TYPE', 'ISNUMBER', 'ISTEXT', 'ISNONTEXT', 'ISLOGICAL', 'ISERROR', 'ISERR', 'ISNA', 'ISEVEN', 'ISODD', 'NA', 'ERROR.TYPE', 'N', 'T', 'PMT', 'FV', 'PV', 'NPER', 'IPMT', 'PPMT', 'RATE', 'NPV', 'IRR', 'SLN', 'EFFECT', 'NOMINAL', 'CONCATENATE', 'CONCAT', 'TEXTJOIN', 'LEFT', 'LEFTB', 'RIGHT', 'RIGHTB', 'MID', 'MIDB', 'LEN', 'LENB', 'TRIM', 'UPPER', 'LOWER', 'PROPER', 'FIND', 'FINDB', 'SEARCH', 'SEARCHB', 'SUBSTITUTE', 'REPLACE', 'REPLACEB', 'REPT', 'EXACT', 'CHAR', 'CODE', 'UNICHAR', 'UNICODE', 'CLEAN', 'VALUE', 'NUMBERVALUE', 'TEXT', 'FIXED', 'DOLLAR', 'TEXTBEFORE', 'TEXTAFTER', 'DATE', 'TIME', 'YEAR', 'MONTH', 'DAY', 'HOUR', 'MINUTE', 'SECOND', 'WEEKDAY', 'WEEKNUM', 'ISOWEEKNUM', 'EDATE', 'EOMONTH', 'DATEDIF', 'DAYS', 'DAYS360', 'YEARFRAC', 'DATEVALUE', 'TIMEVALUE', 'TODAY', 'NOW', 'NETWORKDAYS', 'WORKDAY', 'VLOOKUP', 'HLOOKUP', 'XLOOKUP', 'LOOKUP', 'MATCH', 'XMATCH', 'INDEX', 'OFFSET', 'INDIRECT', 'ROW', 'COLUMN', 'ROWS', 'COLUMNS', 'ADDRESS', 'FILTER', 'UNIQUE', 'SORT', 'SEQUENCE', 'TRANSPOSE']

# Names written with a prefix in the file.
XLFN = ["CONCAT", "TEXTJOIN", "IFS", "SWITCH", "MAXIFS", "MINIFS", "XLOOKUP", "XMATCH", "UNIQUE", "SEQUENCE",
        "STDEV.S", "STDEV.P", "VAR.S", "VAR.P", "MODE.SNGL", "RANK.EQ", "RANK.AVG", "PERCENTILE.INC",
        "QUARTILE.INC", "CEILING.MATH", "FLOOR.MATH", "ISOWEEKNUM", "DAYS", "IFNA", "XOR", "NUMBERVALUE",
        "UNICHAR", "UNICODE", "TEXTBEFORE", "TEXTAFTER", "ISFORMULA"]
XLWS = ["FILTER", "SORT"]

# Functions the reference program lacks (their cases carry expectations).
MISSING_IN_REFERENCE = ["XLOOKUP", "XMATCH", "SEQUENCE", "UNIQUE", "SORT", "FILTER", "TEXTBEFORE", "TEXTAFTER"]

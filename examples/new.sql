-- The new database of the shop: the second version's schema, empty but for the rows that its
-- installer puts in. scripts/demo turns this into build/release/examples/new.db with sqlite3,
-- and rowhaul then fills it from the old database with examples/convert.rhs.

create table customer (
  id          integer primary key,
  customer_no text not null unique,  -- new key: C00001, C00002, ...
  first_name  text,                  -- split out of the old name
  last_name   text not null,
  address     text,                  -- street, zip and city merged
  city        text,
  status      text not null,         -- gold, regular or prospect, from what was spent
  created     text
);

create table category (
  id   integer primary key,
  name text not null
);
-- The installer's own category; the old categories are added after it.
insert into category values (0, 'uncategorized');

create table product (
  id          integer primary key,
  title       text not null,
  price       text not null,  -- 8.99
  band        text not null,  -- budget, standard or premium
  label       text not null,
  active      text not null,  -- yes or no
  stock       integer,        -- -1: not counted yet
  category_id integer references category(id)
);

create table orders (
  id          integer primary key,
  customer_no text not null,  -- the customer's new key instead of its id
  item        text not null,  -- the product's title, looked up
  quantity    integer not null,
  size        text not null,  -- bulk above 10 pieces
  ordered_on  text not null,
  channel     text not null,
  memo        text
);

-- Was called supplier.
create table vendor (
  id          integer primary key,
  name        text not null,
  phone       text,
  country     text not null,
  rating      text,
  credit_days integer
);

-- Sessions of the installer's test run, not wanted after the conversion.
create table session (
  token   text primary key,
  user    text,
  expires text
);
insert into session values ('d41d8cd9', 'installer', '2024-04-01'), ('8f00b204', 'installer', '2024-04-02');

-- The new shop keeps its own log; the old one is not carried over.
create table audit_log (
  id      integer primary key,
  at      text,
  message text
);
insert into audit_log values (1, '2024-04-01 09:00', 'database created by the installer');

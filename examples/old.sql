-- The old database of a small shop, as the first version of its software left it.
-- scripts/demo turns this into build/release/examples/old.db with sqlite3.

create table customer (
  id      integer primary key,
  name    text not null,   -- first and last name in one column
  street  text,
  zip     text,
  city    text,
  fax     text,            -- nobody has sent a fax in years
  created text
);
insert into customer values
  (1, 'Ann Smith',    '12 High Street',  'AB1 2CD', 'Leeds',   '0113 496 0000', '2019-03-04'),
  (2, 'José Núñez',   'Calle Mayor 5',   '28013',   'Madrid',  null,            '2020-11-17'),
  (3, 'Dara O''Brien', '4 Harbour Road', 'D02',     'Dublin',  null,            '2021-06-30'),
  (4, 'Mei Chen',     '88 Nathan Road',  '999077',  'Kowloon', '+852 2123 4567', '2023-01-09');

create table category (
  id   integer primary key,
  name text not null
);
insert into category values (1, 'cables'), (2, 'adapters'), (3, 'posters');

create table product (
  id           integer primary key,
  title        text not null,
  price_cents  integer not null,  -- the new schema keeps prices as text with two decimals
  discontinued integer not null,  -- 1 or 0
  category_id  integer references category(id)
);
insert into product values
  (1, 'USB-C cable 2 m',     899,   0, 1),
  (2, 'Adapter A\B',         2450,  0, 2),
  (3, 'Star map poster',     12900, 1, 3),
  (4, 'Network cable 20 m',  4999,  0, 1);

create table orders (
  id          integer primary key,
  customer_id integer not null references customer(id),
  product_id  integer not null references product(id),
  quantity    integer not null,
  ordered_on  text not null,
  note        text              -- free text that the new shop no longer keeps
);
insert into orders values
  (1, 1, 1, 2,  '2024-01-05', 'gift wrap'),
  (2, 1, 3, 1,  '2024-01-05', null),
  (3, 2, 4, 12, '2024-02-11', 'for the office'),
  (4, 4, 2, 1,  '2024-03-02', null),
  (5, 2, 1, 3,  '2024-03-20', 'urgent');

-- Renamed to vendor in the new schema.
create table supplier (
  id      integer primary key,
  name    text not null,
  phone   text,
  country text
);
insert into supplier values
  (1, 'Cablecraft Ltd', '+44 20 7946 0000', 'GB'),
  (2, 'Steckerwerk GmbH', '', 'DE'),
  (3, 'Printhouse', null, '');

create table audit_log (
  id      integer primary key,
  at      text,
  message text
);
insert into audit_log values
  (1, '2024-03-20 10:00', 'order 5 placed'),
  (2, '2024-03-21 08:15', 'price list updated');

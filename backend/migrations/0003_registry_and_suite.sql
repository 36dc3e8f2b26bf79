-- Registry companies with their filings, public-money records, the large
-- debtors list; the users' radars and leads; the order side's accounts,
-- company configurations and hand-off codes.

create table private.kad_codes (
  code text primary key,
  descr text not null
);

create table private.gemi_companies (
  ar_gemi bigint primary key,
  afm text unique check (afm ~ '^[0-9]{9}$'),
  name text not null,
  titles text[] not null default '{}',
  legal_type text,
  status text,
  is_active boolean,
  incorporation_date date,
  last_status_change date,
  kad text[] not null default '{}',
  kad_descr text[] not null default '{}',
  objective text,
  gemi_office text,
  street text,
  street_number text,
  zip_code text,
  city text,
  municipality text,
  prefecture text,
  email text,
  website text,
  capital numeric,
  capital_currency text,
  capital_extra numeric,
  capital_guarantee numeric,
  activity_history jsonb not null default '[]',
  branch_list jsonb not null default '[]',
  decisions jsonb not null default '[]',
  stocks jsonb not null default '[]'
);
create index on private.gemi_companies (incorporation_date);
create index on private.gemi_companies (private.fold(city), private.fold(street), street_number);
create index on private.gemi_companies using gin (kad);

-- A business's link to its registry company: confirmed, or a rejected suggestion.
create table private.gemi_links (
  business_id uuid not null references public.businesses on delete cascade,
  ar_gemi bigint not null references private.gemi_companies on delete cascade,
  confirmed boolean not null,
  decided_by uuid,
  decided_at timestamptz not null default now(),
  primary key (business_id, ar_gemi)
);
create unique index on private.gemi_links (business_id) where confirmed;

create table private.financial_statements (
  ar_gemi bigint not null references private.gemi_companies on delete cascade,
  fiscal_year integer not null,
  turnover numeric,
  gross_profit numeric,
  profit_before_tax numeric,
  net_profit numeric,
  equity numeric,
  total_assets numeric,
  employees integer,
  primary key (ar_gemi, fiscal_year)
);

create table private.public_money_items (
  afm text not null,
  source text not null check (source in ('khmdhs', 'diavgeia', 'espa')),
  ref text not null,
  item_date date,
  kind text,
  title text,
  organization text,
  amount numeric,
  url text,
  primary key (source, ref)
);
create index on private.public_money_items (afm);

create table private.public_money_fetches (
  afm text primary key,
  fetched_at timestamptz not null
);

create table private.large_debtors (
  afm text primary key,
  total numeric not null,
  state_debt numeric,
  efka numeric,
  as_of text not null
);

-- Saved searches over newly registered companies, and each user's work on
-- what they find.
create table public.gemi_radars (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null default auth.uid() references auth.users on delete cascade,
  name text not null check (char_length(name) between 1 and 120),
  kad text[] not null default '{}',
  prefectures text[] not null default '{}',
  legal_types text[] not null default '{}',
  active boolean not null default true,
  created_at timestamptz not null default now()
);
create index on public.gemi_radars (user_id);

create table private.gemi_lead_states (
  user_id uuid not null references auth.users on delete cascade,
  ar_gemi bigint not null references private.gemi_companies on delete cascade,
  status text not null default 'new' check (status in ('new', 'contacted', 'interested', 'client', 'rejected')),
  favorite boolean not null default false,
  note text check (char_length(note) <= 2000),
  updated_at timestamptz not null default now(),
  primary key (user_id, ar_gemi)
);

-- The order side: each team's customer id there, and the company
-- configurations the order-intake application takes over.
create table private.suite_accounts (
  team_id uuid primary key references public.teams on delete cascade,
  tallibo_customer text not null
);

create table private.company_configs (
  customer text not null,
  product text not null,
  revision integer not null,
  payload jsonb not null check (jsonb_typeof(payload) = 'object'),
  primary key (customer, product)
);

-- One-time codes that carry a business to the order side. Only the code's
-- digest is kept.
create table private.suite_handoffs (
  id uuid primary key default gen_random_uuid(),
  code_sha256 bytea not null unique,
  team_id uuid not null references public.teams on delete cascade,
  business_id uuid not null references public.businesses on delete cascade,
  issued_by uuid not null,
  issued_at timestamptz not null default now(),
  expires_at timestamptz not null,
  claimed_by uuid,
  claimed_at timestamptz,
  device text,
  order_state text check (order_state in ('sent', 'exported', 'erp')),
  order_lines integer,
  reported_at timestamptz
);

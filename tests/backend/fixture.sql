-- Two sales teams (a and b) with an owner and a seller each, an
-- administrator, an administrator who activated a second factor, and an
-- outsider who belongs to no team but their own; a few areas, categories
-- and businesses; and tests.as_user, which runs a statement as one of them.
create schema tests;

create table tests.people (name text primary key, id uuid not null default gen_random_uuid());
insert into tests.people (name) values
  ('owner_a'), ('seller_a'), ('owner_b'), ('seller_b'), ('admin'), ('admin_mfa'), ('outsider');
insert into auth.users (id, email, raw_user_meta_data)
select id, name || '@test.local', jsonb_build_object('display_name', name) from tests.people;

create table tests.teams (name text primary key, id uuid not null);
insert into tests.teams
select right(p.name, 1), m.team_id from tests.people p join public.team_members m on m.user_id = p.id
where p.name in ('owner_a', 'owner_b');
-- Sellers leave the team of their own and join their owner's.
delete from public.teams t using public.team_members m, tests.people p
 where m.team_id = t.id and m.user_id = p.id and p.name in ('seller_a', 'seller_b');
insert into public.team_members (team_id, user_id, display_name, created_at)
select t.id, p.id, p.name, now()
from tests.people p join tests.teams t on t.name = right(p.name, 1)
where p.name in ('seller_a', 'seller_b');
insert into private.app_admins (user_id, mfa_activated_at)
select id, case when name = 'admin_mfa' then now() end from tests.people where name in ('admin', 'admin_mfa');

insert into public.areas (id, name, region, center_lat, center_lng) values
  ('10000000-0000-4000-8000-000000000001', 'Αττική', 'Αττικής', 37.98, 23.72),
  ('10000000-0000-4000-8000-000000000002', 'Θεσσαλονίκη', 'Κεντρικής Μακεδονίας', 40.64, 22.94);
insert into public.areas (id, name, region, center_lat, center_lng, parent_id) values
  ('10000000-0000-4000-8000-000000000011', 'Αθήνα', 'Αττικής', 37.98, 23.72, '10000000-0000-4000-8000-000000000001');
insert into public.categories (id, name, section) values
  ('20000000-0000-4000-8000-000000000001', 'Καφετέρια', 'Εστίαση'),
  ('20000000-0000-4000-8000-000000000002', 'Φούρνος', 'Εστίαση'),
  ('20000000-0000-4000-8000-000000000003', 'Φαρμακείο', 'Υγεία');

create table tests.businesses (name text primary key, id uuid not null);
with added as (
  insert into public.businesses (name, category_id, area_id, lat, lng, phone, address)
  values ('Καφετέρια Αύρα', '20000000-0000-4000-8000-000000000001', '10000000-0000-4000-8000-000000000011',
          37.9800, 23.7200, '2101234567', 'Ερμού 1, Αθήνα'),
         ('Φούρνος Ήλιος', '20000000-0000-4000-8000-000000000002', '10000000-0000-4000-8000-000000000011',
          37.9810, 23.7210, '2107654321', 'Σταδίου 2, Αθήνα'),
         ('Φαρμακείο Υγεία', '20000000-0000-4000-8000-000000000003', '10000000-0000-4000-8000-000000000002',
          40.6400, 22.9400, '2310111222', 'Εγνατίας 3, Θεσσαλονίκη')
  returning id, name)
insert into tests.businesses
select case name when 'Καφετέρια Αύρα' then 'athens_cafe' when 'Φούρνος Ήλιος' then 'athens_bakery'
                 else 'thess_pharmacy' end, id from added;

-- Each team's work on the cafe: a status, a call, a tag, a script, a report,
-- an area assignment, a business assignment, a route, an alert.
insert into public.business_status (business_id, team_id, status, notes)
select b.id, t.id, 'client', 'σημείωση ' || t.name from tests.businesses b, tests.teams t where b.name = 'athens_cafe';
insert into public.call_log (business_id, team_id, user_id)
select b.id, t.id, p.id from tests.businesses b, tests.teams t join tests.people p on p.name = 'seller_' || t.name
where b.name = 'athens_cafe';
insert into public.team_tags (team_id, name) select id, 'VIP ' || name from tests.teams;
insert into public.business_tags (business_id, tag_id, team_id)
select b.id, g.id, g.team_id from tests.businesses b, public.team_tags g where b.name = 'athens_cafe';
insert into public.call_scripts (team_id, body) select id, 'Καλημέρα ' || name from tests.teams;
insert into public.business_reports (team_id, business_id, kind, created_by)
select t.id, b.id, 'wrong_phone', p.id from tests.businesses b, tests.teams t join tests.people p on p.name = 'seller_' || t.name
where b.name = 'athens_cafe';
insert into public.area_assignments (member_id, area_id, team_id)
select m.id, '10000000-0000-4000-8000-000000000011', m.team_id
from public.team_members m join tests.people p on p.id = m.user_id where p.name in ('seller_a', 'seller_b');
insert into public.business_assignments (team_id, business_id, user_id)
select t.id, b.id, p.id from tests.businesses b, tests.teams t join tests.people p on p.name = 'seller_' || t.name
where b.name = 'athens_cafe';
insert into public.personal_routes (user_id, team_id, route_day, business_ids)
select p.id, t.id, current_date, array[b.id] from tests.businesses b, tests.teams t
join tests.people p on p.name = 'seller_' || t.name where b.name = 'athens_cafe';
insert into public.alert_subscriptions (user_id, team_id)
select p.id, t.id from tests.teams t join tests.people p on p.name = 'seller_' || t.name;
insert into public.business_favorites (user_id, business_id)
select p.id, b.id from tests.people p, tests.businesses b where p.name in ('seller_a', 'seller_b') and b.name = 'athens_cafe';
insert into public.gemi_radars (user_id, name) select id, 'Ραντάρ ' || name from tests.people where name like 'seller_%';
insert into private.suite_accounts (team_id, tallibo_customer) select id, 'customer-' || name from tests.teams;
insert into private.company_configs (customer, product, revision, payload)
select 'customer-' || name, 'tessaro', 3, jsonb_build_object('c', 'customer-' || name) from tests.teams;
-- A new business notifies both sellers' subscriptions.
insert into public.businesses (name, category_id, area_id, lat, lng)
values ('Καφετέρια Νέα', '20000000-0000-4000-8000-000000000001', '10000000-0000-4000-8000-000000000011', 37.982, 23.722);
insert into tests.businesses select 'new_cafe', id from public.businesses where name = 'Καφετέρια Νέα';

-- Runs one statement as a person ('admin_mfa@aal2' for a session that passed
-- the second factor, 'anon' for nobody) and gives the first column of its
-- first row as text, 'null' for none, or 'ERROR <sqlstate>'. Its writes are
-- undone unless p_keep.
create function tests.as_user(p_who text, p_sql text, p_keep boolean default false) returns text
  language plpgsql
  as $$
declare
  who text := split_part(p_who, '@', 1);
  aal text := coalesce(nullif(split_part(p_who, '@', 2), ''), 'aal1');
  claims jsonb;
  result text;
begin
  if who = 'anon' then
    claims := '{"role": "anon"}';
  else
    select jsonb_build_object('sub', id, 'role', 'authenticated', 'aal', aal) into claims
    from tests.people where name = who;
    if claims is null then
      raise exception 'unknown person %', who;
    end if;
  end if;
  begin
    perform set_config('request.jwt.claims', claims::text, true);
    execute format('set local role %I', case when who = 'anon' then 'anon' else 'authenticated' end);
    execute p_sql into result;
    result := coalesce(result, 'null');
    if not p_keep then
      raise exception using errcode = 'T0001', message = result;
    end if;
    execute 'set local role postgres';
    perform set_config('request.jwt.claims', '', true);
    return result;
  exception
    when sqlstate 'T0001' then return sqlerrm;
    when others then return 'ERROR ' || sqlstate;
  end;
end
$$;

-- The id of a fixture business, team or person, as SQL text.
create function tests.b(p_name text) returns text language sql stable
  as $$ select quote_literal(id) from tests.businesses where name = p_name $$;
create function tests.t(p_name text) returns text language sql stable
  as $$ select quote_literal(id) from tests.teams where name = p_name $$;
create function tests.m(p_name text) returns text language sql stable
  as $$ select quote_literal(m.id) from public.team_members m join tests.people p on p.id = m.user_id
        where p.name = p_name order by m.created_at desc limit 1 $$;
create function tests.p(p_name text) returns text language sql stable
  as $$ select quote_literal(id) from tests.people where name = p_name $$;

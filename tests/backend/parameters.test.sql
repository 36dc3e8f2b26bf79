-- Every text from the caller reaches SQL only as a parameter: no procedure
-- builds a statement from text, and hostile texts are stored and searched
-- as the texts they are.
begin;
select no_plan();

select is((select string_agg(p.oid::regprocedure::text, ', ')
             from pg_proc p join pg_namespace n on n.oid = p.pronamespace
            where n.nspname in ('public', 'private') and p.prosrc ~* '\mexecute\M'
              and not exists (select from pg_depend d where d.objid = p.oid and d.deptype = 'e')),
          null, 'no procedure executes a statement built from text');

create temporary table hostile (text) as
values ($$'); delete from public.businesses; --$$), ($$Robert'); drop table public.teams;--$$), ($$%_\$$),
       ('x' || chr(59) || ' select pg_sleep(10)');

-- A proposal and an imported business keep such names as typed.
create temporary table proposals as
select text, tests.as_user('seller_a', format('select public.submit_business(%L, %L, %L, $$Ερμού 9$$, $$$$, $$$$, 37.98, 23.72)',
                                              text, '20000000-0000-4000-8000-000000000001',
                                              '10000000-0000-4000-8000-000000000011'), true) as id
from hostile;
select is(s.name, p.text, 'a proposal named ' || p.text)
from proposals p left join public.business_submissions s on s.id::text = p.id;
select is(tests.as_user('admin', format('select public.import_csv_businesses(%L) ->> $$inserted$$',
            jsonb_agg(jsonb_build_object('name', text, 'category', 'Φούρνος', 'area', 'Αθήνα'))), true),
          '4', 'the import takes the names as data')
from hostile;
select is((select count(*) from public.businesses b join hostile h on b.name = h.text), 4::bigint,
          'the imported names are stored as written');

select is(tests.as_user('seller_a', format('select count(*) from public.search_businesses(%L)', q)), result, description)
from (values ($$' or 1=1 --$$, '0', 'a quoted condition finds nothing'),
             ('%%', '0', 'wildcards are literal'),
             ('Καφ', '2', 'a name prefix finds the cafés'),
             ('καφετερια αυ', '1', 'accents and case do not matter'),
             ('210123', '1', 'a phone prefix finds the business')) as cases (q, result, description);

select is((select count(*) from public.businesses), 8::bigint, 'the catalogue is intact');
select has_table('public', 'teams', 'the teams are intact');

select * from finish();
rollback;
